// A registry key: the current user's, opened (and created when missing) for reading and writing,
// or any key opened for reading only.
#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <utility>

#include "OwnedHandles.h"

namespace kestrand::editor {

class RegistryKey {
public:
    // An unopenable key leaves the object closed: reads then find nothing, writes do nothing.
    explicit RegistryKey(const char* path);
    // The key under `root`, for reading only; asking changes nothing, a missing key is closed.
    static RegistryKey OpenForReading(HKEY root, const char* path);

    bool IsOpen() const noexcept { return key_.Valid(); }
    // The text of a string value, or nothing when it is missing or of another kind.
    std::optional<std::string> ReadString(const char* name) const;
    // True when the value was written.
    bool WriteString(const char* name, const std::string& value) const;

private:
    explicit RegistryKey(RegistryKeyHandle key) : key_(std::move(key)) {}
    RegistryKeyHandle key_;
};

}  // namespace kestrand::editor
