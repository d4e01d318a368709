// Fuzz target: a .ico file from untrusted bytes, and an icon group directory. Reading either
// succeeds or raises FormatError; every image read lies inside the input, and a group written
// from the images reads back the same.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "Errors.h"
#include "IconCodec.h"

using namespace kestrand;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const std::uint8_t> input(data, size);
    try {
        DecodeGroupIcon(input);
    } catch (const FormatError&) {
    }
    std::vector<IcoImage> images;
    try {
        images = ReadIcoFile(input);
    } catch (const FormatError&) {
        return 0;
    }
    std::vector<GroupIconEntry> entries;
    for (const IcoImage& image : images) {
        if (image.bytes.data() < data || image.bytes.data() + image.bytes.size() > data + size) std::abort();
        if (image.bytes.size() != image.entry.bytesInRes || image.bytes.empty()) std::abort();
        entries.push_back({image.entry, static_cast<std::uint16_t>(entries.size() + 1)});
    }
    if (DecodeGroupIcon(EncodeGroupIcon(entries)) != entries) std::abort();
    return 0;
}
