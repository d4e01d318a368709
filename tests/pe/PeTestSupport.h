// Helpers shared by the PE backend tests: fixture paths, file bytes and a readable listing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "FileBytes.h"
#include "ModuleBackend.h"
#include "PeHeaders.h"
#include "ScratchFolder.h"

namespace kestrand::test {

std::filesystem::path FixturePath(const std::string& name);
// "type/name/language:size" per resource, one a line: what a failing comparison shows.
std::string Listing(const std::vector<RawResource>& resources);
// Up to `limit` small files of a folder (sorted by name) that are PE files with at least one resource
// per the portable reader; empty when the folder is absent.
std::vector<std::filesystem::path> CorpusFiles(const std::filesystem::path& folder, std::size_t limit);
}  // namespace kestrand::test

namespace kestrand::test {

// The characteristics of a code section.
constexpr std::uint32_t kCodeSection = kSectionCode | kSectionMemoryExecute | kSectionMemoryRead;

// A hand-made PE image: the headers, the sections in order (raw data FileAlignment-aligned),
// then the overlay. Directories not given stay zero.
struct TestSection {
    std::string name;
    std::uint32_t virtualAddress = 0;
    std::vector<std::uint8_t> data;
    std::uint32_t virtualSize = 0;  // 0: the size of `data`
    std::uint32_t characteristics = kSectionInitializedData | kSectionMemoryRead;
};

struct TestPe {
    bool is64 = false;
    std::uint32_t fileAlignment = 0x200;
    std::uint32_t sectionAlignment = 0x1000;
    std::vector<TestSection> sections;
    std::vector<std::uint8_t> overlay;
    std::vector<std::pair<std::size_t, PeDataDirectory>> directories;
    bool withCheckSum = false;
};

std::vector<std::uint8_t> BuildPe(const TestPe& layout);
std::vector<std::uint8_t> Text(const std::string& text);
std::uint32_t Read32(const std::vector<std::uint8_t>& bytes, std::size_t at);
void Write32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value);

}  // namespace kestrand::test
