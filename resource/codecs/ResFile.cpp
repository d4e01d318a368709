#include "ResFile.h"

#include <string>

#include "ByteReader.h"

namespace kestrand {

namespace {
// 0xFFFF and a number, or a zero-terminated UTF-16 name.
TResourceId ReadId(ByteReader& header) {
    const std::size_t start = header.Position();
    if (header.U16() == 0xFFFF) return TResourceId(header.U16());
    header.Seek(start);
    return TResourceId(header.Utf16Z());
}

constexpr std::uint64_t AlignUp4(std::uint64_t value) { return (value + 3) & ~std::uint64_t{3}; }
}  // namespace

void ReadResFileEntries(std::span<const std::uint8_t> file, const std::function<void(const ResFileEntry&)>& visit) {
    const ByteReader whole(file, "resource file");
    std::uint64_t offset = 0;
    while (offset + 8 < file.size()) {
        const auto start = static_cast<std::size_t>(offset);
        ByteReader sizes = whole.Sub(start, 8);
        const std::uint32_t dataSize = sizes.U32();
        const std::uint32_t headerSize = sizes.U32();
        if (!whole.Contains(start, headerSize) || !whole.Contains(start + headerSize, dataSize)) {
            throw FormatError("Damaged resource file: the entry at offset " + std::to_string(start) +
                              " reaches past the end of the file");
        }
        // The header is read within HeaderSize only: a HeaderSize too small for what it holds fails.
        ByteReader header = whole.Sub(start, headerSize);
        header.Skip(8);
        ResFileEntry entry;
        entry.type = ReadId(header);
        entry.name = ReadId(header);
        header.Align(4);
        entry.dataVersion = header.U32();
        entry.memoryFlags = header.U16();
        entry.languageId = header.U16();
        entry.version = header.U32();
        entry.characteristics = header.U32();
        entry.data = file.subspan(start + headerSize, dataSize);

        const bool emptyMarker = dataSize == 0 && entry.name == TResourceId(std::uint16_t{0});
        if (!emptyMarker) visit(entry);
        // HeaderSize covers at least the 32 bytes just read, so the reading always moves on.
        offset = AlignUp4(offset + headerSize + dataSize);
    }
}

}  // namespace kestrand
