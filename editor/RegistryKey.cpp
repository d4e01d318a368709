#include "RegistryKey.h"

#include <vector>

namespace kestrand::editor {

RegistryKey::RegistryKey(const char* path) {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE, nullptr,
                        &key, nullptr) == ERROR_SUCCESS) {
        key_ = RegistryKeyHandle(key);
    }
}

RegistryKey RegistryKey::OpenForReading(HKEY root, const char* path) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return RegistryKey(RegistryKeyHandle());
    return RegistryKey(RegistryKeyHandle(key));
}

std::optional<std::string> RegistryKey::ReadString(const char* name) const {
    if (!key_.Valid()) return std::nullopt;
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExA(key_.Get(), name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) return std::nullopt;
    if (type != REG_SZ && type != REG_EXPAND_SZ) return std::nullopt;
    std::vector<char> buffer(size + 1, '\0');
    if (RegQueryValueExA(key_.Get(), name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size) !=
        ERROR_SUCCESS)
        return std::nullopt;
    buffer[size] = '\0';  // a value stored without its terminator still ends here
    return std::string(buffer.data());
}

bool RegistryKey::WriteString(const char* name, const std::string& value) const {
    if (!key_.Valid()) return false;
    return RegSetValueExA(key_.Get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>(value.size() + 1)) == ERROR_SUCCESS;
}

}  // namespace kestrand::editor
