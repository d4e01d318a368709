// Icon files (.ico) and icon groups (RT_GROUP_ICON): the directory that lists an icon's images.
// A .ico file holds the images after its directory; a module holds each image as an RT_ICON
// resource of its own, and the group's directory names them by id instead of by file offset.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace kestrand {

// What a directory says about one image.
struct IconEntry {
    std::uint8_t width = 0;  // 0 means 256
    std::uint8_t height = 0;
    std::uint8_t colorCount = 0;
    std::uint8_t reserved = 0;
    std::uint16_t planes = 0;
    std::uint16_t bitCount = 0;
    std::uint32_t bytesInRes = 0;
    bool operator==(const IconEntry&) const = default;
};

// One image of a .ico file; `bytes` is a view into the file's bytes.
struct IcoImage {
    IconEntry entry;
    std::span<const std::uint8_t> bytes;
};

// The images of a .ico file, in directory order. Raises FormatError unless the file is an icon
// (type 1) with at least one image, every image lies inside the file and none is empty; a PNG,
// BMP, GIF or JPEG picture is refused as what it is. Planes
// and bit count left 0 by the file are taken from the image itself, as resource compilers do.
std::vector<IcoImage> ReadIcoFile(std::span<const std::uint8_t> file);

// One image of an icon group: the directory entry and the id of its RT_ICON resource.
struct GroupIconEntry {
    IconEntry entry;
    std::uint16_t id = 0;
    bool operator==(const GroupIconEntry&) const = default;
};

// Raises FormatError for bytes that are no icon group directory.
std::vector<GroupIconEntry> DecodeGroupIcon(std::span<const std::uint8_t> bytes);
std::vector<std::uint8_t> EncodeGroupIcon(std::span<const GroupIconEntry> entries);

}  // namespace kestrand
