// A key of the current user's registry, opened (and created when missing) for reading and writing.
#pragma once

#include <windows.h>

#include <optional>
#include <string>

#include "OwnedHandles.h"

namespace kestrand::editor {

class RegistryKey {
public:
    // An unopenable key leaves the object closed: reads then find nothing, writes do nothing.
    explicit RegistryKey(const char* path);

    bool IsOpen() const noexcept { return key_.Valid(); }
    // The text of a string value, or nothing when it is missing or of another kind.
    std::optional<std::string> ReadString(const char* name) const;
    // True when the value was written.
    bool WriteString(const char* name, const std::string& value) const;

private:
    RegistryKeyHandle key_;
};

}  // namespace kestrand::editor
