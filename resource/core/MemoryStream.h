// A growable byte buffer with a position: the raw bytes of one resource.
// Two resource objects may share one stream through std::shared_ptr.
//
// A stream may start as a view of bytes that something else keeps alive (an opened file's
// bytes): reading it copies nothing, and the first change copies the bytes into the stream's
// own buffer (copy on write), so opening a module allocates no buffer per resource.
#pragma once

#include <concepts>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>
#include <vector>

namespace kestrand {

// Bytes that something else holds (an opened file's mapping), which a stream may refer to.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // The holder may drop these bytes from memory for now; reading them again brings them back.
    virtual void Release(std::span<const std::uint8_t> bytes) const noexcept = 0;
    // Copies the held bytes from `from` on into `into` (fewer at the end of what is held) by the
    // holder's own reading, without touching the memory view: for a large copy that is cheaper
    // than bringing the view's pages in. Returns the number copied; 0 when the holder has no
    // such reading, and the caller then reads the view.
    virtual std::size_t ReadInto(const std::uint8_t* from, std::span<std::uint8_t> into) const {
        (void)from;
        (void)into;
        return 0;
    }
};

class TMemoryStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::span<const std::uint8_t> bytes) : bytes_(bytes.begin(), bytes.end()) {}
    // Refers to `bytes`, which `source` holds, until the first change.
    TMemoryStream(std::span<const std::uint8_t> bytes, std::shared_ptr<const ByteSource> source)
        : view_(bytes), source_(std::move(source)) {}

    std::size_t Size() const noexcept { return Bytes().size(); }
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

    std::span<const std::uint8_t> Bytes() const noexcept {
        return source_ ? view_ : std::span<const std::uint8_t>(bytes_);
    }
    // The bytes for changing in place; a stream that still refers to a file's bytes copies them first.
    std::span<std::uint8_t> MutableBytes();
    std::vector<std::uint8_t> Vector() const { return {Bytes().begin(), Bytes().end()}; }
    // What holds the bytes while the stream still refers to them; none once it has its own.
    const ByteSource* Source() const noexcept { return source_.get(); }

private:
    void OwnBytes();

    std::vector<std::uint8_t> bytes_;
    std::span<const std::uint8_t> view_;  // used while source_ is set
    std::shared_ptr<const ByteSource> source_;
    std::size_t position_ = 0;
};

using SharedStream = std::shared_ptr<TMemoryStream>;

inline SharedStream MakeStream(std::span<const std::uint8_t> bytes = {}) {
    return std::make_shared<TMemoryStream>(bytes);
}

// The bytes a new resource starts with: either copied from a view, or a stream taken over as
// it is (which may still refer to an opened file's bytes).
class ResourceBytes {
public:
    ResourceBytes() = default;
    // Any contiguous bytes: a span, a vector, an array.
    template <class Bytes>
    requires std::convertible_to<Bytes&&, std::span<const std::uint8_t>> ResourceBytes(Bytes&& bytes)
        : view_(std::forward<Bytes>(bytes)) {}
    ResourceBytes(SharedStream stream)
        : view_(stream ? stream->Bytes() : std::span<const std::uint8_t>{}), stream_(std::move(stream)) {}

    std::span<const std::uint8_t> View() const noexcept { return view_; }
    SharedStream Stream() const { return stream_ ? stream_ : MakeStream(view_); }

private:
    std::span<const std::uint8_t> view_;
    SharedStream stream_;
};

}  // namespace kestrand
