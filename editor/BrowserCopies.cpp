#include "BrowserCopies.h"

#include <windows.h>

#include "Files.h"
#include "InstalledPlugin.h"
#include "PluginFile.h"

namespace kestrand::editor {

namespace {

std::string FullPath(const std::string& path) {
    char full[MAX_PATH * 2];
    const DWORD length = GetFullPathNameA(path.c_str(), sizeof full, full, nullptr);
    if (length == 0 || length >= sizeof full) return path;
    return std::string(full, length);
}

bool SameFile(const std::string& a, const std::string& b) {
    return CompareStringA(LOCALE_SYSTEM_DEFAULT, NORM_IGNORECASE, FullPath(a).c_str(), -1, FullPath(b).c_str(), -1) ==
           CSTR_EQUAL;
}

}  // namespace

std::vector<std::string> BrowserCopiesOf(const std::string& plugin) {
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER}) {
        const RegistryKey key = InstallationKey(root);
        const auto folder = InstallationFolder(key);
        if (!folder || !SameFile(*folder + "\\" + kPluginFileName, plugin)) continue;
        std::vector<std::string> copies;
        for (int number = 1;; ++number) {
            const auto copy = key.ReadString(("PluginCopy" + std::to_string(number)).c_str());
            if (!copy || copy->empty()) break;
            copies.push_back(*copy);
        }
        return copies;
    }
    return {};
}

void DeclareInBrowserCopies(const std::string& plugin, const std::string& fileExtents, const std::string& mimeTypes) {
    for (const std::string& copy : BrowserCopiesOf(plugin)) {
        if (!NamesExistingFile(copy) || SameFile(copy, plugin)) continue;
        // A copy that is no longer the maker's plug-in (or whose declaration moved) is left alone.
        declaration::PluginFile file(copy);
        if (file.Refused() != declaration::Refusal::None) continue;
        file.Write(declaration::WrittenLists{fileExtents, mimeTypes});
    }
}

}  // namespace kestrand::editor
