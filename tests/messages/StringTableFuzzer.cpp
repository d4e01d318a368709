// Fuzz target: a string-table block from untrusted bytes. Decoding either succeeds or raises
// FormatError; what it decodes must survive being written and read again, as lines and as the
// 16 slots stored.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "Errors.h"
#include "ResourceMessages.h"
#include "TextTableCodec.h"

using namespace kestrand;

namespace {
// The slots as stored: read, written and read again, every unit the same.
void CheckSlots(std::span<const std::uint8_t> bytes) {
    StringSlots slots;
    try {
        slots = ReadStringSlots(bytes);
    } catch (const FormatError&) {
        return;
    }
    if (ReadStringSlots(WriteStringSlots(slots)) != slots) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CheckSlots(std::span(data, size));
    TStringsResource block(nullptr, TResourceId(std::uint16_t{2}), std::span(data, size));
    TStringList lines;
    try {
        block.GetLines(lines);
    } catch (const FormatError&) {
        return 0;
    }
    try {
        block.SetLines(lines);
    } catch (const Error&) {
        // Refused only for a string the narrow text cannot hold, which would come back changed.
        if (!FirstInexactString(block.Data()->Bytes(), 16)) std::abort();
        return 0;
    }
    TStringList again;
    block.GetLines(again);
    // SetLines closes the gaps between slots: the texts stay, in order, from the block's first id.
    if (again.Count() != lines.Count()) std::abort();
    for (std::size_t i = 0; i < lines.Count(); ++i) {
        if (again[i] != lines[i] || again.Value(i) != 16 + static_cast<std::int32_t>(i)) std::abort();
    }
    return 0;
}
