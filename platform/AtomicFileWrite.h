// Writing a whole new file, or replacing one, so that a reader finds the old bytes or the new
// ones and never a part: the bytes go to a temporary file in the same folder, reach the disk,
// and only then take the target's name.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace kestrand {

// Writes `bytes` as the file `path`, through a FileReplacement that may create it. An existing
// file keeps its owner and permissions, a symbolic link stays one; a target that exists but is no
// regular file (a folder, a device, a pipe) is refused, as it could not be replaced whole. Every
// failure, a full disk included, raises SystemError "Cannot write PATH"; the temporary file is
// gone afterwards and an existing target is untouched.
void WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes);

}  // namespace kestrand
