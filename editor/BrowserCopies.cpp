#include "BrowserCopies.h"

#include <windows.h>

#include <optional>

#include "Files.h"
#include "OwnedHandles.h"
#include "PluginFile.h"

namespace kestrand::editor {

namespace {

constexpr const char* kUninstallKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kestrand";
constexpr const char* kPluginFileName = "NPKestrand.dll";

RegistryKeyHandle OpenForReading(HKEY root, const char* path) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
    return RegistryKeyHandle(key);
}

std::optional<std::string> ReadString(HKEY key, const std::string& name) {
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExA(key, name.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ) {
        return std::nullopt;
    }
    std::string text(size, '\0');
    if (RegQueryValueExA(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(text.data()), &size) !=
        ERROR_SUCCESS) {
        return std::nullopt;
    }
    text.resize(size);
    while (!text.empty() && text.back() == '\0') text.pop_back();
    return text;
}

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
        const RegistryKeyHandle key = OpenForReading(root, kUninstallKey);
        if (!key.Valid()) continue;
        const auto folder = ReadString(key.Get(), "InstallLocation");
        if (!folder || folder->empty() || !SameFile(*folder + "\\" + kPluginFileName, plugin)) continue;
        std::vector<std::string> copies;
        for (int number = 1;; ++number) {
            const auto copy = ReadString(key.Get(), "PluginCopy" + std::to_string(number));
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
