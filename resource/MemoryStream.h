// A growable byte buffer with a position: the raw bytes of one resource.
// Two resource objects may share one stream through std::shared_ptr.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace kestrand {

class TMemoryStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::span<const std::uint8_t> bytes) : bytes_(bytes.begin(), bytes.end()) {}

    std::size_t Size() const noexcept { return bytes_.size(); }
    // Resizes the buffer; new bytes are zero. The position is kept but never beyond the end.
    void SetSize(std::size_t size);
    std::size_t Position() const noexcept { return position_; }
    // Positions past the end are allowed; the next Write fills the gap with zeros.
    void SetPosition(std::size_t position) noexcept { position_ = position; }
    void Clear() noexcept;

    // Copies up to buffer.size() bytes from the position; returns the number copied.
    std::size_t Read(std::span<std::uint8_t> buffer) noexcept;
    // Writes at the position, growing the buffer as needed, and advances the position.
    void Write(std::span<const std::uint8_t> bytes);
    // Replaces all content with a copy of another stream's bytes; position 0.
    void LoadFrom(const TMemoryStream& other);
    void Assign(std::span<const std::uint8_t> bytes);

    std::span<const std::uint8_t> Bytes() const noexcept { return bytes_; }
    std::span<std::uint8_t> Bytes() noexcept { return bytes_; }
    const std::vector<std::uint8_t>& Vector() const noexcept { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t position_ = 0;
};

using SharedStream = std::shared_ptr<TMemoryStream>;

inline SharedStream MakeStream(std::span<const std::uint8_t> bytes = {}) {
    return std::make_shared<TMemoryStream>(bytes);
}

}  // namespace kestrand
