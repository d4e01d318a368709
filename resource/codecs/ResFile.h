// Reader of 32-bit resource files (.RES, .DCR), the resource compiler's output format.
#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "ResourceId.h"

namespace kestrand {

// One entry of a resource file; `data` points into the file's bytes.
struct ResFileEntry {
    TResourceId type;
    TResourceId name;
    std::span<const std::uint8_t> data;
    std::uint32_t dataVersion = 0;
    std::uint16_t memoryFlags = 0;
    std::uint16_t languageId = 0;
    std::uint32_t version = 0;
    std::uint32_t characteristics = 0;
};

// Hands every entry of `file` to `visit` in file order, skipping empty entries named 0 (the
// marker a 32-bit resource file begins with). An entry whose header or data would reach past
// the end of the file, or whose HeaderSize does not cover its own header, raises FormatError;
// the entries before it have been handed over. A tail shorter than 8 bytes is ignored.
void ReadResFileEntries(std::span<const std::uint8_t> file, const std::function<void(const ResFileEntry&)>& visit);

}  // namespace kestrand
