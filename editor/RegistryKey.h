// A key of the current user's registry, opened (and created when missing) for reading and writing.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace kestrand::editor {

class RegistryKey {
public:
    // An unopenable key leaves the object closed: reads then find nothing, writes do nothing.
    explicit RegistryKey(const char* path);
    ~RegistryKey();
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    bool IsOpen() const noexcept { return key_ != nullptr; }
    // The text of a string value, or nothing when it is missing or of another kind.
    std::optional<std::string> ReadString(const char* name) const;
    // True when the value was written.
    bool WriteString(const char* name, const std::string& value) const;

private:
    HKEY key_ = nullptr;
};

}  // namespace kestrand::editor
