/*
 * Reads little-endian values through one moving position. Reads check their size against the bytes
 * left before touching them, and a failed check goes through Fail, which throws with the reader's
 * label and the current offset. The wider reads are built from the narrower ones, so one that
 * fails midway leaves the position after the units already taken.
 */
#include "ByteReader.h"

namespace kestrand {

void ByteReader::Fail(const std::string& problem) const {
    throw FormatError(std::string("Damaged ") + what_ + ": " + problem + " at offset " + std::to_string(position_));
}

void ByteReader::Require(std::size_t count) const {
    // Comparing with what is left, rather than adding count to position_, cannot overflow;
    // position_ never exceeds the size, so Remaining() cannot wrap either.
    if (count > Remaining()) Fail("reading " + std::to_string(count) + " bytes runs past the end");
}

void ByteReader::Seek(std::size_t offset) {
    if (offset > bytes_.size()) Fail("offset " + std::to_string(offset) + " lies past the end");
    position_ = offset;
}

void ByteReader::Skip(std::size_t count) {
    Require(count);
    position_ += count;
}

void ByteReader::Align(std::size_t alignment) {
    if (alignment == 0) return;
    std::size_t rest = position_ % alignment;
    // At position 6 with alignment 4 the rest is 2, so 2 bytes are skipped to reach 8. Padding cut
    // short by the end raises.
    if (rest != 0) Skip(alignment - rest);
}

std::uint8_t ByteReader::U8() {
    Require(1);
    return bytes_[position_++];
}

std::uint16_t ByteReader::U16() {
    Require(2);
    std::uint16_t value = static_cast<std::uint16_t>(bytes_[position_] | (bytes_[position_ + 1] << 8));
    position_ += 2;
    return value;
}

std::uint32_t ByteReader::U32() {
    Require(4);
    std::uint32_t value = 0;
    // Starts at the highest byte: 78 56 34 12 becomes 0x12345678.
    for (int i = 3; i >= 0; --i) value = (value << 8) | bytes_[position_ + static_cast<std::size_t>(i)];
    position_ += 4;
    return value;
}

std::uint64_t ByteReader::U64() {
    std::uint64_t low = U32();
    std::uint64_t high = U32();
    return low | (high << 32);
}

std::span<const std::uint8_t> ByteReader::Bytes(std::size_t count) {
    Require(count);
    auto view = bytes_.subspan(position_, count);
    position_ += count;
    return view;
}

std::u16string ByteReader::Utf16(std::size_t count) {
    // Halving the remainder avoids overflow in count * 2, and checking before reserve keeps a
    // damaged count from asking for a huge allocation.
    if (count > Remaining() / 2) Fail("a text of " + std::to_string(count) + " characters runs past the end");
    std::u16string text;
    text.reserve(count);
    for (std::size_t i = 0; i < count; ++i) text += static_cast<char16_t>(U16());
    return text;
}

std::u16string ByteReader::Utf16Z() {
    std::u16string text;
    for (;;) {
        // A single byte left over cannot form a unit, so it counts as a missing terminator too.
        if (Remaining() < 2) Fail("a text has no terminating zero");
        char16_t unit = static_cast<char16_t>(U16());
        if (unit == 0) return text;
        text += unit;
    }
}

std::string ByteReader::AnsiZ() {
    std::string text;
    for (;;) {
        if (AtEnd()) Fail("a text has no terminating zero");
        char c = static_cast<char>(U8());
        if (c == 0) return text;
        text += c;
    }
}

ByteReader ByteReader::Sub(std::size_t offset, std::size_t count) const {
    if (!Contains(offset, count)) {
        Fail("a block of " + std::to_string(count) + " bytes at " + std::to_string(offset) + " lies outside");
    }
    return ByteReader(bytes_.subspan(offset, count), what_);
}

}  // namespace kestrand
