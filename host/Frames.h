// The browsers' frames on a byte stream: a 32-bit little-endian length, then that many bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace kestrand::host {

// The longest message either way: the browsers' limit for a message from a host, and far more
// than any request of ours needs. A longer frame is never buffered.
inline constexpr std::uint32_t kMaxFrameSize = 1024 * 1024;

// Where frames come from: fills up to buffer.size() bytes and answers how many; 0 at the end of
// the input (or when it can no longer be read).
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::size_t Read(std::span<std::uint8_t> buffer) = 0;
};

// Where answers go: writes all of the bytes; false when the other side has gone.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual bool Write(std::span<const std::uint8_t> bytes) = 0;
};

struct ReadFrame {
    enum class Kind {
        Frame,     // body holds the whole frame
        End,       // the input ended where a frame would begin
        TooLong,   // the length is over kMaxFrameSize; nothing of the body was read
        CutShort,  // the input ended inside the length or the body
    };
    Kind kind = Kind::End;
    std::vector<std::uint8_t> body;
    std::uint32_t declaredLength = 0;  // for Frame, TooLong and a body cut short
};

// Reads the next frame. The body grows as its bytes arrive, so a length that the input does not
// back costs no memory, and a length over the limit none at all.
ReadFrame ReadNextFrame(ByteSource& source);

// Writes one frame; body must not be longer than kMaxFrameSize. False when the sink refused.
bool WriteFrame(ByteSink& sink, std::string_view body);

}  // namespace kestrand::host
