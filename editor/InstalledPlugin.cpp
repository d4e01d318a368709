#include "InstalledPlugin.h"

#include "Files.h"
#include "MimeCatalogue.h"

namespace kestrand::editor {

namespace {
constexpr const char* kUninstallKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kestrand";
}  // namespace

RegistryKey InstallationKey(HKEY root) { return RegistryKey::OpenForReading(root, kUninstallKey); }

std::optional<std::string> InstallationFolder(const RegistryKey& key) {
    auto folder = key.ReadString("InstallLocation");
    if (!folder || folder->empty()) return std::nullopt;
    return folder;
}

std::string InstalledPluginPath() {
    const std::string beside = AddSlash(ProgramFolder()) + kPluginFileName;
    if (NamesExistingFile(beside)) return beside;
    if (const auto folder = InstallationFolder(InstallationKey(HKEY_LOCAL_MACHINE))) {
        const std::string forAllUsers = AddSlash(*folder) + kPluginFileName;
        if (NamesExistingFile(forAllUsers)) return forAllUsers;
    }
    return {};
}

}  // namespace kestrand::editor
