// The application manifest of an open module: replaced whole, or only its requested execution
// level changed. Nothing here saves.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ResourceModule.h"
#include "ResourceTypes.h"

namespace kestrand::restool {

// True when the module file is a DLL (the PE header's DLL flag); raises FormatError for a file
// that is no PE image.
bool ModuleIsDll(const std::string& path);

// Replaces the module's manifest with `xml`, or adds it as the toolchains do: name 1 in a
// program, 2 in a DLL. Returns false when the manifest already holds these bytes. Raises
// kestrand::Error naming the file for empty data, for data that is not a well-formed XML document
// with one assembly element at the top (Windows would refuse to start the program), or when
// several manifests leave the choice open.
bool ApplyManifest(TResourceModule& module, std::span<const std::uint8_t> xml, bool isDll);

// The accepted levels: asInvoker, highestAvailable, requireAdministrator.
bool IsExecutionLevel(std::string_view level);

// Sets the requested execution level in the module's manifest, every other byte of it kept; a
// module without a manifest gets one that says only that. Returns false when the level is
// already the requested one.
bool ApplyExecutionLevel(TResourceModule& module, std::string_view level, bool isDll);

// The manifest text with the execution level set, every other byte kept: the level attribute's
// value replaced where there is one, otherwise the missing elements inserted into the innermost
// of trustInfo, security and requestedPrivileges present (a trustInfo block before the closing
// assembly tag when none is). Raises FormatError for a text that is no manifest (not well-formed
// XML with one assembly element at the top) or is UTF-16.
std::string WithExecutionLevel(std::string_view xml, std::string_view level);

}  // namespace kestrand::restool
