// Where the plug-in keeps its declaration, and how a module is recognised as the maker's plug-in:
// the positions that the plug-in's resource set and string table fix, shared by PlugTuner and
// restool's declare command.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "ResourceModule.h"
#include "ResourceVersion.h"

namespace kestrand::editor {

constexpr std::size_t kMinimumResourceCount = 26;
constexpr std::size_t kVersionResourceIndex = 25;
constexpr int kCommentsValue = 0;
constexpr int kCompanyNameValue = 1;
constexpr int kFileExtentsValue = 3;
constexpr int kMimeTypeValue = 8;

// A version object over the module's version resource, sharing that resource's bytes: a change
// through it is a change of the listed resource, which SaveResources then writes.
std::unique_ptr<TVersionInfoResource> OpenVersion(TResourceModule& module);

// CompanyName holds the maker's web host name.
bool IsMakersPlugin(TVersionInfoResource& version);

// FileExtents and MIMEType are replaced; the keys are taken from their positions.
void SetDeclaredLists(TVersionInfoResource& version, const std::string& fileExtents, const std::string& mimeTypes);

}  // namespace kestrand::editor
