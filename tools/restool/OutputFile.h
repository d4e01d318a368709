// Files restool writes besides the module (an extracted resource): always through a temporary
// file renamed over the target, never into the module itself.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace kestrand::restool {

// Writes `bytes` to `path` through a temporary file beside it. Raises kestrand::Error when
// `path` is the file `module` (the same file under any name), and SystemError naming `path`.
void WriteOutputFile(const std::string& path, std::span<const std::uint8_t> bytes, const std::string& module);

}  // namespace kestrand::restool
