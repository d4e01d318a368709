// A whole file's bytes for a test, read as the product reads files: a file that cannot be read
// raises SystemError naming it, which fails the test instead of giving no bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "WholeFile.h"

namespace kestrand::test {

inline std::vector<std::uint8_t> FileBytes(const std::filesystem::path& path) { return ReadWholeFile(path.string()); }

}  // namespace kestrand::test
