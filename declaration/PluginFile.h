// The maker's plug-in file: how a module is recognised as the plug-in, where it keeps its
// declaration, and how a new declaration is written into it. The one check that PlugTuner's start
// and "Set" and restool's declare command all run; each caller says a refusal in its own way.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "Declaration.h"
#include "ResourceModule.h"
#include "ResourceVersion.h"

namespace kestrand::declaration {

// The plug-in is read by position: its resource set and string table fix these.
constexpr std::size_t kMinimumResourceCount = 26;
constexpr std::size_t kVersionResourceIndex = 25;
constexpr int kCommentsValue = 0;
constexpr int kCompanyNameValue = 1;
constexpr int kFileExtentsValue = 3;
constexpr int kMimeTypeValue = 8;
constexpr const char* kFileExtentsKey = "FileExtents";
constexpr const char* kMimeTypeKey = "MIMEType";

// The steps of the check in the order they run; the first that fails is the refusal.
enum class Refusal {
    None,
    NoFile,              // the path names no existing file
    TooFewResources,     // fewer than kMinimumResourceCount resources
    NotVersionResource,  // the resource at kVersionResourceIndex is of another kind
    NoVersionObject,     // the version object over it could not be built
    ForeignCompany,      // CompanyName lacks the maker's web host name
    MovedKeys,           // the values at the declaration's positions have other keys
};

class PluginFile {
public:
    // Opens the file as a module and checks it. What the engine raises on the way (a file that is
    // no module, version data that is damaged, a string table too short) is raised from here.
    explicit PluginFile(const std::string& path);

    Refusal Refused() const noexcept { return refusal_; }
    // What is wrong, in a sentence that does not name the file; empty when accepted.
    const std::string& Reason() const noexcept { return reason_; }
    // The plug-in's own description, shown when its CompanyName is not the maker's.
    std::string Comments() const;

    // The declared pairs; for an accepted file only.
    std::vector<DeclaredPair> Pairs() const;
    // Replaces FileExtents and MIMEType and writes the module's whole resource set back into the
    // file; for an accepted file only.
    void Write(const WrittenLists& lists);
    // Write without the save: the lists go into the version resource, for a caller that saves
    // the module itself.
    void Apply(const WrittenLists& lists);
    TResourceModule& Module() const noexcept { return *module_; }

private:
    void Refuse(Refusal refusal, std::string reason);
    TVersionInfoResource& Version() const;

    std::unique_ptr<TResourceModule> module_;
    std::unique_ptr<TVersionInfoResource> version_;
    Refusal refusal_ = Refusal::None;
    std::string reason_;
};

}  // namespace kestrand::declaration
