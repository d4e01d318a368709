// Bounds-checked little-endian reader over a byte span. Every decoder reads through it:
// a read past the end raises FormatError and never touches memory outside the span.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "Errors.h"

namespace kestrand {

class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> bytes, const char* what = "data") noexcept
        : bytes_(bytes), what_(what) {}

    std::size_t Size() const noexcept { return bytes_.size(); }
    std::size_t Position() const noexcept { return position_; }
    std::size_t Remaining() const noexcept { return bytes_.size() - position_; }
    bool AtEnd() const noexcept { return position_ >= bytes_.size(); }
    // Moves to an absolute offset; the end itself is allowed.
    void Seek(std::size_t offset);
    void Skip(std::size_t count);
    // Moves forward to the next multiple of `alignment` (counted from the start of the span).
    void Align(std::size_t alignment);

    std::uint8_t U8();
    std::uint16_t U16();
    std::uint32_t U32();
    std::uint64_t U64();
    // The next `count` bytes as a view into the span.
    std::span<const std::uint8_t> Bytes(std::size_t count);
    // `count` UTF-16 code units.
    std::u16string Utf16(std::size_t count);
    // UTF-16 code units up to a zero unit, which is consumed; raises when no terminator follows.
    std::u16string Utf16Z();
    // Bytes up to a zero byte, which is consumed; raises when no terminator follows.
    std::string AnsiZ();

    // A reader over `count` bytes at `offset` of this span (checked); the sub-reader's positions
    // count from its own start.
    ByteReader Sub(std::size_t offset, std::size_t count) const;
    // True when [offset, offset + count) lies inside the span, without overflow.
    bool Contains(std::size_t offset, std::size_t count) const noexcept {
        return offset <= bytes_.size() && count <= bytes_.size() - offset;
    }

    [[noreturn]] void Fail(const std::string& problem) const;

private:
    void Require(std::size_t count) const;

    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
    const char* what_;
};

}  // namespace kestrand
