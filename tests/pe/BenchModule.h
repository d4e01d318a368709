// The large module the benchmarks measure: reproducible, about 1.6 KB per resource of mixed
// types, names (numbers and names), languages and sizes.
#pragma once

#include <cstddef>
#include <filesystem>
#include <vector>

#include "ModuleBackend.h"

namespace kestrand::test {

std::vector<RawResource> MixedResources(std::size_t count);
// Writes a PE32 module holding MixedResources(count) to `path`.
void WriteBenchModule(const std::filesystem::path& path, std::size_t count);

}  // namespace kestrand::test
