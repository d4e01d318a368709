// Helpers of the engine tests: fixture files, scratch copies, .RES entries built by hand and a
// readable listing of a module.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "FileBytes.h"
#include "ResourceModule.h"
#include "ScratchFolder.h"

namespace kestrand::test {

std::filesystem::path FixturePath(const std::string& name);
std::vector<std::uint8_t> Bytes(std::string_view text);

// Copies a fixture into the folder and gives the copy's path as the engine takes it.
std::string CopyFixture(const ScratchFolder& folder, const std::string& fixture, const std::string& as);

// One entry of a 32-bit resource file; `headerSize` 0 means the true header length.
struct ResEntrySpec {
    TResourceId type;
    TResourceId name;
    std::vector<std::uint8_t> data;
    std::uint16_t language = 0x409;
    std::uint32_t headerSize = 0;
};
// Appends the entry (aligned to 4 as the format wants) and returns the offset it starts at.
std::size_t AppendResEntry(std::vector<std::uint8_t>& file, const ResEntrySpec& entry);
// The 32-byte empty entry a resource file begins with.
std::vector<std::uint8_t> ResFileStart();

// "type/name/language:size" per listed resource, one a line.
std::string Listing(const TResourceModule& module);

}  // namespace kestrand::test
