// Whole-file reading and all-or-nothing replacement of a file, for the portable PE backend.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace kestrand::pefile {

// The whole file; raises SystemError when it cannot be opened or read.
std::vector<std::uint8_t> ReadWholeFile(const std::string& path);

// Writes `bytes` to a temporary file in the folder of `path` with the original's permissions and
// renames it over `path` only when complete. `afterTempWritten` (may be empty) runs between the
// two steps. Any failure removes the temporary file, leaves `path` as it was and raises
// SystemError; an existing file that is not writable is refused, as opening it for update would be.
void ReplaceFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes,
                           const std::function<void(const std::string& tempPath)>& afterTempWritten);

}  // namespace kestrand::pefile
