/*
 * Keeps one byte vector and one position that Read and Write advance, while replacing or clearing
 * the content rewinds it. A Read at or past the end copies nothing and leaves the position alone.
 */
#include "MemoryStream.h"

#include <algorithm>

namespace kestrand {

void TMemoryStream::SetSize(std::size_t size) {
    bytes_.resize(size, 0);
    position_ = std::min(position_, size);
}

void TMemoryStream::Clear() noexcept {
    bytes_.clear();
    bytes_.shrink_to_fit();
    position_ = 0;
}

std::size_t TMemoryStream::Read(std::span<std::uint8_t> buffer) noexcept {
    if (position_ >= bytes_.size()) return 0;
    std::size_t count = std::min(buffer.size(), bytes_.size() - position_);
    std::copy_n(bytes_.begin() + static_cast<std::ptrdiff_t>(position_), count, buffer.begin());
    position_ += count;
    return count;
}

void TMemoryStream::Write(std::span<const std::uint8_t> bytes) {
    // An empty write returns early and so leaves a gap past the end unfilled.
    if (bytes.empty()) return;
    std::size_t end = position_ + bytes.size();
    if (end > bytes_.size()) bytes_.resize(end, 0);
    std::copy(bytes.begin(), bytes.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(position_));
    position_ = end;
}

void TMemoryStream::LoadFrom(const TMemoryStream& other) {
    // Assigning a vector from a range of its own elements is undefined, so a self-load only
    // rewinds.
    if (&other == this) {
        position_ = 0;
        return;
    }
    Assign(other.Bytes());
}

void TMemoryStream::Assign(std::span<const std::uint8_t> bytes) {
    bytes_.assign(bytes.begin(), bytes.end());
    position_ = 0;
}

}  // namespace kestrand
