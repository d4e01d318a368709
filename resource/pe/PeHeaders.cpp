#include "PeHeaders.h"

#include <algorithm>
#include <cstring>

#include "ByteReader.h"
#include "Errors.h"

namespace kestrand {

namespace {

[[noreturn]] void Damaged(const std::string& problem) { throw FormatError("Not a valid module file: " + problem); }

std::uint32_t U32At(ByteReader& reader, std::size_t offset) {
    reader.Seek(offset);
    return reader.U32();
}
}  // namespace

const PeSection* PeHeaders::SectionOfRva(std::uint32_t rva) const noexcept {
    for (const auto& section : sections) {
        if (rva >= section.virtualAddress && rva - section.virtualAddress < section.MappedExtent(sectionAlignment))
            return &section;
    }
    return nullptr;
}

std::size_t PeHeaders::EndOfSectionData() const noexcept {
    std::size_t end = sizeOfHeaders;
    for (const auto& section : sections) {
        if (section.sizeOfRawData == 0) continue;
        end = std::max(end, std::size_t{section.pointerToRawData} + section.sizeOfRawData);
    }
    return end;
}

PeHeaders ParsePeHeaders(std::span<const std::uint8_t> image) {
    using namespace pefield;
    ByteReader reader(image, "module file");
    if (image.size() < kDosHeaderSize || image[0] != 'M' || image[1] != 'Z') Damaged("no MZ header");
    reader.Seek(kPeHeaderOffset);
    std::size_t peOffset = reader.U32();
    if (!reader.Contains(peOffset, kPeSignatureSize + kCoffHeaderSize)) Damaged("the PE header lies outside the file");
    reader.Seek(peOffset);
    if (reader.U32() != kPeSignature) Damaged("no PE signature");

    PeHeaders headers;
    headers.coffOffset = reader.Position();
    ByteReader coff = reader.Sub(headers.coffOffset, kCoffHeaderSize);
    coff.Seek(kNumberOfSections);
    std::uint16_t sectionCount = coff.U16();
    headers.pointerToSymbolTable = U32At(coff, kPointerToSymbolTable);
    coff.Seek(kSizeOfOptionalHeader);
    std::uint16_t optionalSize = coff.U16();
    headers.optionalOffset = headers.coffOffset + kCoffHeaderSize;
    if (!reader.Contains(headers.optionalOffset, optionalSize)) Damaged("the optional header lies outside the file");
    ByteReader optional = reader.Sub(headers.optionalOffset, optionalSize);

    optional.Seek(kMagic);
    std::uint16_t magic = optional.U16();
    if (magic != kMagicPe32 && magic != kMagicPe32Plus) Damaged("unknown optional header magic");
    headers.is64 = magic == kMagicPe32Plus;
    headers.sizeOfInitializedData = U32At(optional, kSizeOfInitializedData);
    headers.sectionAlignment = U32At(optional, kSectionAlignment);
    headers.fileAlignment = U32At(optional, kFileAlignment);
    headers.sizeOfHeaders = U32At(optional, kSizeOfHeaders);
    headers.checkSum = U32At(optional, kCheckSum);
    auto isPowerOfTwo = [](std::uint32_t value) { return value != 0 && (value & (value - 1)) == 0; };
    // The format allows powers of two, the file alignment at most 64 KB; a wild value would
    // make a rewritten file pad to gigabytes.
    if (!isPowerOfTwo(headers.sectionAlignment) || !isPowerOfTwo(headers.fileAlignment) ||
        headers.fileAlignment > 0x10000)
        Damaged("a section or file alignment that is no power of two (or a file alignment above 64 KB)");

    std::size_t countField = headers.is64 ? kNumberOfRvaAndSizes64 : kNumberOfRvaAndSizes32;
    optional.Seek(countField);
    std::uint32_t directoryCount = optional.U32();
    // SizeOfOptionalHeader must hold every directory that NumberOfRvaAndSizes announces.
    if (directoryCount > (optionalSize - optional.Position()) / kDirectoryEntrySize)
        Damaged("more data directories than the optional header holds");
    headers.dataDirectoryOffset = headers.optionalOffset + optional.Position();
    for (std::uint32_t i = 0; i < directoryCount; ++i) {
        PeDataDirectory directory;
        directory.rva = optional.U32();
        directory.size = optional.U32();
        headers.directories.push_back(directory);
    }

    headers.sectionTableOffset = headers.optionalOffset + optionalSize;
    if (!reader.Contains(headers.sectionTableOffset, std::size_t{sectionCount} * kSectionHeaderSize))
        Damaged("the section table lies outside the file");
    reader.Seek(headers.sectionTableOffset);
    for (std::uint16_t i = 0; i < sectionCount; ++i) {
        PeSection section;
        section.headerOffset = reader.Position();
        ByteReader header = reader.Sub(section.headerOffset, kSectionHeaderSize);
        header.Seek(kSectionName);
        auto name = header.Bytes(kSectionNameSize);
        std::memcpy(section.name, name.data(), kSectionNameSize);
        section.virtualSize = U32At(header, kSectionVirtualSize);
        section.virtualAddress = U32At(header, kSectionVirtualAddress);
        section.sizeOfRawData = U32At(header, kSectionSizeOfRawData);
        section.pointerToRawData = U32At(header, kSectionPointerToRawData);
        section.characteristics = U32At(header, kSectionCharacteristics);
        headers.sections.push_back(section);
        reader.Skip(kSectionHeaderSize);
    }
    return headers;
}

std::vector<std::uint8_t> ReadAtRva(std::span<const std::uint8_t> image, const PeHeaders& headers, std::uint32_t rva,
                                    std::uint32_t size, const char* what) {
    std::vector<std::uint8_t> scratch;
    auto view = ViewAtRva(image, headers, rva, size, what, scratch);
    if (view.data() == scratch.data()) return scratch;
    return {view.begin(), view.end()};
}

std::span<const std::uint8_t> ViewAtRva(std::span<const std::uint8_t> image, const PeHeaders& headers,
                                        std::uint32_t rva, std::uint32_t size, const char* what,
                                        std::vector<std::uint8_t>& scratch) {
    const PeSection* section = headers.SectionOfRva(rva);
    std::uint32_t offset = section ? rva - section->virtualAddress : 0;
    if (section == nullptr || size > section->MappedExtent(headers.sectionAlignment) - offset) {
        throw FormatError(std::string("Damaged module file: ") + what + " at RVA " + std::to_string(rva) + " (" +
                          std::to_string(size) + " bytes) lies outside every section");
    }
    // Only the part backed by raw data comes from the file; the rest of the mapping is zeros.
    // (Some writers leave VirtualSize short of the data; the loader maps the raw data anyway.)
    std::uint64_t backed =
        std::min<std::uint64_t>(section->sizeOfRawData, section->MappedExtent(headers.sectionAlignment));
    std::uint32_t rawAvailable = backed > offset ? static_cast<std::uint32_t>(backed - offset) : 0;
    std::uint32_t fromFile = std::min(size, rawAvailable);
    std::span<const std::uint8_t> raw;
    if (fromFile > 0) {
        ByteReader reader(image, "module file");
        raw = reader.Sub(std::size_t{section->pointerToRawData} + offset, fromFile).Bytes(fromFile);
    }
    if (fromFile == size) return raw;
    scratch.assign(size, 0);
    std::copy(raw.begin(), raw.end(), scratch.begin());
    return scratch;
}

std::uint32_t ComputePeCheckSum(std::span<const std::uint8_t> image, std::size_t checkSumOffset) {
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < image.size(); i += 2) {
        if (i >= checkSumOffset && i < checkSumOffset + 4) continue;
        std::uint32_t word = image[i];
        if (i + 1 < image.size()) word |= std::uint32_t{image[i + 1]} << 8;
        sum += word;
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<std::uint32_t>(sum) + static_cast<std::uint32_t>(image.size());
}

}  // namespace kestrand
