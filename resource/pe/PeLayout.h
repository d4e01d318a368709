// The PE format's fixed layout: where each field the resource reader and writer touch lies, and
// the format's constants. Named once here for the reader, the writer and the tests that build
// or damage images.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kestrand {

enum PeDirectoryIndex : std::size_t {
    kResourceDirectory = 2,
    kCertificateDirectory = 4,  // holds a file offset, not an RVA
    kRelocationDirectory = 5,
    kDebugDirectory = 6,
};

constexpr std::uint32_t kSectionCode = 0x00000020;
constexpr std::uint32_t kSectionInitializedData = 0x00000040;
constexpr std::uint32_t kSectionMemoryDiscardable = 0x02000000;
constexpr std::uint32_t kSectionMemoryExecute = 0x20000000;
constexpr std::uint32_t kSectionMemoryRead = 0x40000000;
constexpr std::size_t kSectionHeaderSize = 40;
// The Windows loader refuses an image of more sections.
constexpr std::size_t kMaxSections = 96;

namespace pefield {
// in the DOS header
constexpr std::size_t kDosHeaderSize = 64;
constexpr std::size_t kPeHeaderOffset = 0x3C;  // e_lfanew: where "PE\0\0" lies
// the PE signature, then the COFF file header
constexpr std::uint32_t kPeSignature = 0x00004550;  // "PE\0\0"
constexpr std::size_t kPeSignatureSize = 4;
// in the COFF file header
constexpr std::size_t kMachine = 0;
constexpr std::size_t kNumberOfSections = 2;
constexpr std::size_t kPointerToSymbolTable = 8;
constexpr std::size_t kSizeOfOptionalHeader = 16;
constexpr std::size_t kCharacteristics = 18;
constexpr std::size_t kCoffHeaderSize = 20;
// in the optional header
constexpr std::size_t kMagic = 0;
constexpr std::uint16_t kMagicPe32 = 0x10B;
constexpr std::uint16_t kMagicPe32Plus = 0x20B;
constexpr std::size_t kSizeOfInitializedData = 8;
constexpr std::size_t kSectionAlignment = 32;
constexpr std::size_t kFileAlignment = 36;
constexpr std::size_t kSizeOfImage = 56;
constexpr std::size_t kSizeOfHeaders = 60;
constexpr std::size_t kCheckSum = 64;
constexpr std::size_t kNumberOfRvaAndSizes32 = 92;
constexpr std::size_t kNumberOfRvaAndSizes64 = 108;
constexpr std::size_t kDataDirectories32 = 96;  // the first data directory entry
constexpr std::size_t kDataDirectories64 = 112;
// in a data directory entry
constexpr std::size_t kDirectoryRva = 0;
constexpr std::size_t kDirectorySize = 4;
constexpr std::size_t kDirectoryEntrySize = 8;
// in a section header
constexpr std::size_t kSectionName = 0;
constexpr std::size_t kSectionNameSize = 8;
constexpr std::size_t kSectionVirtualSize = 8;
constexpr std::size_t kSectionVirtualAddress = 12;
constexpr std::size_t kSectionSizeOfRawData = 16;
constexpr std::size_t kSectionPointerToRawData = 20;
constexpr std::size_t kSectionCharacteristics = 36;
// in a debug directory entry
constexpr std::size_t kDebugSizeOfData = 16;
constexpr std::size_t kDebugPointerToRawData = 24;
constexpr std::size_t kDebugEntrySize = 28;
// in the resource directory: a table is a header and its entries, named ones first
constexpr std::size_t kTableHeaderSize = 16;
constexpr std::size_t kTableNamedCount = 12;
constexpr std::size_t kTableIdCount = 14;
constexpr std::size_t kTableEntrySize = 8;
constexpr std::size_t kEntryName = 0;    // an id, or kEntryHighBit and a name string's offset
constexpr std::size_t kEntryTarget = 4;  // a data entry's offset, or kEntryHighBit and a table's
constexpr std::uint32_t kEntryHighBit = 0x80000000u;
// a name string: a 16-bit count of UTF-16 units, then the units
constexpr std::size_t kNameStringUnits = 2;
// a data entry: where the bytes lie (an RVA) and how many
constexpr std::size_t kDataEntryRva = 0;
constexpr std::size_t kDataEntryDataSize = 4;
constexpr std::size_t kDataEntrySize = 16;
constexpr std::size_t kDataEntryAlignment = 4;
}  // namespace pefield

}  // namespace kestrand
