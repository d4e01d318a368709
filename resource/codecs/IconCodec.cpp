#include "IconCodec.h"

#include <string>
#include <string_view>

#include "ByteReader.h"
#include "ByteWriter.h"

namespace kestrand {

namespace {

// The directory type of an .ico file (a .cur file has 2).
constexpr std::uint16_t kIconFileType = 1;

// Reserved 0, type 1 (icon), the number of entries.
std::uint16_t ReadDirectoryHeader(ByteReader& reader) {
    if (reader.U16() != 0) reader.Fail("the reserved field is not 0");
    if (reader.U16() != kIconFileType) reader.Fail("not an icon");
    std::uint16_t count = reader.U16();
    if (count == 0) reader.Fail("no image");
    return count;
}

IconEntry ReadEntry(ByteReader& reader) {
    IconEntry entry;
    entry.width = reader.U8();
    entry.height = reader.U8();
    entry.colorCount = reader.U8();
    entry.reserved = reader.U8();
    entry.planes = reader.U16();
    entry.bitCount = reader.U16();
    entry.bytesInRes = reader.U32();
    return entry;
}

// A directory's items: each one's entry, then what `readRest` reads after it (a .ico file's
// image offset, a group's RT_ICON id), given the item and its number from 1.
template <class Item, class ReadRest>
std::vector<Item> ReadDirectory(ByteReader& reader, ReadRest readRest) {
    const std::uint16_t count = ReadDirectoryHeader(reader);
    std::vector<Item> items;
    items.reserve(count);
    for (std::uint16_t i = 0; i < count; ++i) {
        Item item;
        item.entry = ReadEntry(reader);
        readRest(item, static_cast<std::uint16_t>(i + 1));
        items.push_back(item);
    }
    return items;
}

// A bitmap image starts with a BITMAPINFOHEADER (40 bytes) that knows its planes and bit count;
// a PNG image holds 32-bit colour in practice.
void FillPlanesAndBits(IconEntry& entry, std::span<const std::uint8_t> image) {
    if (entry.planes != 0 && entry.bitCount != 0) return;
    ByteReader reader(image, "icon image");
    std::uint16_t planes = 1;
    std::uint16_t bits = 32;
    if (image.size() >= 16 && reader.U32() == 40) {
        reader.Seek(12);
        planes = reader.U16();
        bits = reader.U16();
    }
    if (entry.planes == 0) entry.planes = planes;
    if (entry.bitCount == 0) entry.bitCount = bits;
}
// A picture of another format under an .ico name is common (a renamed PNG above all): say what
// it is rather than that the icon is damaged.
void RefuseOtherPicture(std::span<const std::uint8_t> file) {
    struct Format {
        std::string_view signature;
        const char* name;
    };
    static constexpr Format kFormats[] = {
        {"\x89PNG\r\n\x1A\n", "a PNG image"},
        {"BM", "a BMP image"},
        {"GIF8", "a GIF image"},
        {"\xFF\xD8\xFF", "a JPEG image"},
    };
    const std::string_view start(reinterpret_cast<const char*>(file.data()), file.size());
    for (const Format& format : kFormats) {
        if (start.starts_with(format.signature)) {
            throw FormatError(std::string("Not an icon file but ") + format.name +
                              "; an .ico file holds a directory of images (it may hold PNG images): convert it "
                              "to .ico first");
        }
    }
}
}  // namespace

std::vector<IcoImage> ReadIcoFile(std::span<const std::uint8_t> file) {
    RefuseOtherPicture(file);
    ByteReader reader(file, "icon file");
    return ReadDirectory<IcoImage>(reader, [&reader](IcoImage& image, std::uint16_t number) {
        const std::uint32_t offset = reader.U32();
        if (image.entry.bytesInRes == 0) reader.Fail("image " + std::to_string(number) + " is empty");
        if (!reader.Contains(offset, image.entry.bytesInRes)) {
            reader.Fail("image " + std::to_string(number) + " lies outside the file");
        }
        image.bytes = reader.Sub(offset, image.entry.bytesInRes).Bytes(image.entry.bytesInRes);
        FillPlanesAndBits(image.entry, image.bytes);
    });
}

std::vector<GroupIconEntry> DecodeGroupIcon(std::span<const std::uint8_t> bytes) {
    ByteReader reader(bytes, "icon group");
    return ReadDirectory<GroupIconEntry>(reader, [&reader](GroupIconEntry& entry, std::uint16_t) {
        entry.id = reader.U16();
    });
}

std::vector<std::uint8_t> EncodeGroupIcon(std::span<const GroupIconEntry> entries) {
    std::vector<std::uint8_t> bytes;
    ByteAppender out(bytes);
    out.U16(0);
    out.U16(kIconFileType);
    out.U16(static_cast<std::uint16_t>(entries.size()));
    for (const GroupIconEntry& e : entries) {
        const std::uint8_t head[] = {e.entry.width, e.entry.height, e.entry.colorCount, e.entry.reserved};
        out.Bytes(head);
        out.U16(e.entry.planes);
        out.U16(e.entry.bitCount);
        out.U32(e.entry.bytesInRes);
        out.U16(e.id);
    }
    return bytes;
}

}  // namespace kestrand
