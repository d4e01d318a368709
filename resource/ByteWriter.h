// Little-endian stores into a byte buffer, the writing counterpart of ByteReader. The caller
// has laid the buffer out beforehand; a store outside it is a programming error and raises.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>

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
        if (at > bytes_.size() || count > bytes_.size() - at) throw std::out_of_range("ByteWriter: store outside the buffer");
    }
    void Store(std::size_t at, std::uint32_t value, std::size_t count) {
        Require(at, count);
        for (std::size_t i = 0; i < count; ++i) bytes_[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }

    std::span<std::uint8_t> bytes_;
};

}  // namespace kestrand
