// A whole file's bytes for a test, read and written as the product reads and writes files: a file
// that cannot be read or written raises SystemError naming it, which fails the test instead of
// going on with no bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "AtomicFileWrite.h"
#include "WholeFile.h"

namespace kestrand::test {

inline std::vector<std::uint8_t> FileBytes(const std::filesystem::path& path) { return ReadWholeFile(path.string()); }

inline void WriteBytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    WriteFileAtomically(path.string(), bytes);
}

}  // namespace kestrand::test
