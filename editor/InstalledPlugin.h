// What the installer recorded: the installation's Add/Remove Programs entry (for all users under
// HKLM, for one user under HKCU), its folder, and the plug-in that PlugTuner opens when it
// remembers none.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "RegistryKey.h"

namespace kestrand::editor {

constexpr const char* kPluginFileName = "NPKestrand.dll";

// The installation's entry under `root`, opened for reading (closed when there is none).
RegistryKey InstallationKey(HKEY root);
// The folder the entry records, or nothing.
std::optional<std::string> InstallationFolder(const RegistryKey& key);

// The installed plug-in: the one beside this program, else the one of the installation for all
// users; empty when neither names an existing file. Every account of an all-users installation
// then finds it, not only the one whose remembered path the installer wrote.
std::string InstalledPluginPath();

}  // namespace kestrand::editor
