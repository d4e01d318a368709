// Little-endian writing, the counterpart of ByteReader: ByteWriter stores into a buffer the
// caller has laid out beforehand (a store outside it is a programming error and raises);
// ByteAppender lays a buffer out front to back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace kestrand {

class ByteWriter {
public:
    explicit ByteWriter(std::span<std::uint8_t> bytes) noexcept : bytes_(bytes) {}

    void U16At(std::size_t at, std::uint16_t value) { Store(at, value, 2); }
    void U32At(std::size_t at, std::uint32_t value) { Store(at, value, 4); }
    void BytesAt(std::size_t at, std::span<const std::uint8_t> bytes) {
        Require(at, bytes.size());
        for (std::size_t i = 0; i < bytes.size(); ++i) bytes_[at + i] = bytes[i];
    }

private:
    void Require(std::size_t at, std::size_t count) const {
        if (at > bytes_.size() || count > bytes_.size() - at)
            throw std::out_of_range("ByteWriter: store outside the buffer");
    }
    void Store(std::size_t at, std::uint32_t value, std::size_t count) {
        Require(at, count);
        for (std::size_t i = 0; i < count; ++i) bytes_[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }

    std::span<std::uint8_t> bytes_;
};

// Appends little-endian fields to a growing buffer. A field known only later (a length) is
// appended as a placeholder and set through At() once the bytes after it exist.
class ByteAppender {
public:
    explicit ByteAppender(std::vector<std::uint8_t>& bytes) noexcept : bytes_(bytes) {}
    ByteAppender(const ByteAppender&) = delete;
    ByteAppender& operator=(const ByteAppender&) = delete;

    std::size_t Size() const noexcept { return bytes_.size(); }
    void U16(std::uint16_t value) { Put(value, 2); }
    void U32(std::uint32_t value) { Put(value, 4); }
    void Bytes(std::span<const std::uint8_t> bytes) { bytes_.insert(bytes_.end(), bytes.begin(), bytes.end()); }
    // UTF-16 code units, without a terminator.
    void Utf16(std::u16string_view text) {
        for (char16_t unit : text) U16(static_cast<std::uint16_t>(unit));
    }
    void Zeros(std::size_t count) { bytes_.resize(bytes_.size() + count, 0); }
    // Zeros up to the next multiple of `alignment`, counted from the buffer's start.
    void Align(std::size_t alignment) { Zeros((alignment - bytes_.size() % alignment) % alignment); }
    // Stores over what has been appended so far; valid until the next append.
    ByteWriter At() noexcept { return ByteWriter(bytes_); }

private:
    void Put(std::uint32_t value, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) bytes_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }

    std::vector<std::uint8_t>& bytes_;
};

}  // namespace kestrand
