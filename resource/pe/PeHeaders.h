// The parts of a PE file's headers that the resource reader and writer use, parsed bounds-checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "PeLayout.h"

namespace kestrand {

struct PeSection {
    std::size_t headerOffset = 0;  // file offset of its 40-byte header
    char name[pefield::kSectionNameSize] = {};
    std::uint32_t virtualSize = 0;
    std::uint32_t virtualAddress = 0;
    std::uint32_t sizeOfRawData = 0;
    std::uint32_t pointerToRawData = 0;
    std::uint32_t characteristics = 0;

    // Linkers may leave VirtualSize 0; the loader then maps SizeOfRawData.
    std::uint32_t MappedSize() const noexcept { return virtualSize != 0 ? virtualSize : sizeOfRawData; }
    // The loader maps a section up to the next multiple of the section alignment.
    std::uint64_t MappedExtent(std::uint32_t sectionAlignment) const noexcept {
        return (std::uint64_t{MappedSize()} + sectionAlignment - 1) / sectionAlignment * sectionAlignment;
    }
};

struct PeDataDirectory {
    std::uint32_t rva = 0;
    std::uint32_t size = 0;
};

struct PeHeaders {
    bool is64 = false;
    std::size_t coffOffset = 0;           // the COFF file header, after "PE\0\0"
    std::size_t optionalOffset = 0;       // the optional header
    std::size_t dataDirectoryOffset = 0;  // the first data directory entry
    std::size_t sectionTableOffset = 0;
    std::uint32_t pointerToSymbolTable = 0;
    std::uint32_t sectionAlignment = 0;
    std::uint32_t fileAlignment = 0;
    std::uint32_t sizeOfHeaders = 0;
    std::uint32_t checkSum = 0;
    std::uint32_t sizeOfInitializedData = 0;
    std::vector<PeDataDirectory> directories;  // NumberOfRvaAndSizes entries
    std::vector<PeSection> sections;

    PeDataDirectory Directory(std::size_t index) const noexcept {
        return index < directories.size() ? directories[index] : PeDataDirectory{};
    }
    // The section whose mapped range (up to the section alignment) holds the RVA, if any.
    const PeSection* SectionOfRva(std::uint32_t rva) const noexcept;
    // The file offset of the last byte any section's raw data uses (or the headers' end).
    std::size_t EndOfSectionData() const noexcept;
};

// Parses the DOS, COFF and optional headers and the section table; raises FormatError.
PeHeaders ParsePeHeaders(std::span<const std::uint8_t> image);

// `size` bytes at `rva` as the loader maps them: from a section's raw data, zeros past it
// within the section's mapped size. Raises FormatError when the range leaves the section.
std::vector<std::uint8_t> ReadAtRva(std::span<const std::uint8_t> image, const PeHeaders& headers, std::uint32_t rva,
                                    std::uint32_t size, const char* what);
// The same without a copy where the file holds all the bytes: a view into `image`; otherwise the
// bytes are assembled in `scratch` and the view refers to it.
std::span<const std::uint8_t> ViewAtRva(std::span<const std::uint8_t> image, const PeHeaders& headers,
                                        std::uint32_t rva, std::uint32_t size, const char* what,
                                        std::vector<std::uint8_t>& scratch);

// The PE checksum: 16-bit words summed with end-around carry, the checksum field skipped,
// plus the file length.
std::uint32_t ComputePeCheckSum(std::span<const std::uint8_t> image, std::size_t checkSumOffset);

}  // namespace kestrand
