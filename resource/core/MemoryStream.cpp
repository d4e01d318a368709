/*
 * Switches a stream between two states: referring to bytes held by source_, or owning them in
 * bytes_. Reading works in both, while resizing, writing and in-place access go through OwnBytes
 * first.
 */
#include "MemoryStream.h"

#include <algorithm>

namespace kestrand {

void TMemoryStream::OwnBytes() {
    if (!source_) return;
    // Copy before releasing source_: this stream may be its last holder, and the view would then
    // dangle.
    bytes_.assign(view_.begin(), view_.end());
    view_ = {};
    source_.reset();
}

void TMemoryStream::SetSize(std::size_t size) {
    OwnBytes();
    bytes_.resize(size, 0);
    position_ = std::min(position_, size);
}

void TMemoryStream::Clear() noexcept {
    view_ = {};
    source_.reset();
    bytes_.clear();
    bytes_.shrink_to_fit();
    position_ = 0;
}

std::size_t TMemoryStream::Read(std::span<std::uint8_t> buffer) noexcept {
    auto bytes = Bytes();
    if (position_ >= bytes.size()) return 0;
    std::size_t count = std::min(buffer.size(), bytes.size() - position_);
    std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(position_), count, buffer.begin());
    position_ += count;
    return count;
}

void TMemoryStream::Write(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return;
    OwnBytes();
    std::size_t end = position_ + bytes.size();
    // With 4 bytes stored and the position at 6, writing 2 bytes grows the buffer to 8 and leaves
    // bytes 4 and 5 zero.
    if (end > bytes_.size()) bytes_.resize(end, 0);
    std::copy(bytes.begin(), bytes.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(position_));
    position_ = end;
}

void TMemoryStream::LoadFrom(const TMemoryStream& other) {
    if (&other == this) {
        position_ = 0;
        return;
    }
    Assign(other.Bytes());
}

void TMemoryStream::Assign(std::span<const std::uint8_t> bytes) {
    // `bytes` may be this stream's own view: copy before letting go of its source.
    std::vector<std::uint8_t> copy(bytes.begin(), bytes.end());
    bytes_ = std::move(copy);
    view_ = {};
    source_.reset();
    position_ = 0;
}

std::span<std::uint8_t> TMemoryStream::MutableBytes() {
    // The returned span points into bytes_, so a later call that resizes or replaces the buffer
    // invalidates it.
    OwnBytes();
    return bytes_;
}

}  // namespace kestrand
