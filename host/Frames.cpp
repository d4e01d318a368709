#include "Frames.h"

#include <algorithm>
#include <array>

#include "ByteReader.h"
#include "ByteWriter.h"

namespace kestrand::host {
namespace {

constexpr std::size_t kLengthSize = 4;
// A body is read in pieces of at most this size, each only once the one before it has arrived.
constexpr std::size_t kReadPiece = 64 * 1024;

// Reads until buffer is full or the input ends; answers how many bytes arrived.
std::size_t ReadFully(ByteSource& source, std::span<std::uint8_t> buffer) {
    std::size_t got = 0;
    while (got < buffer.size()) {
        const std::size_t read = source.Read(buffer.subspan(got));
        if (read == 0) {
            break;
        }
        got += read;
    }
    return got;
}

}  // namespace

ReadFrame ReadNextFrame(ByteSource& source) {
    ReadFrame frame;
    std::array<std::uint8_t, kLengthSize> length{};
    const std::size_t got = ReadFully(source, length);
    if (got == 0) {
        frame.kind = ReadFrame::Kind::End;
        return frame;
    }
    if (got < kLengthSize) {
        frame.kind = ReadFrame::Kind::CutShort;
        return frame;
    }
    ByteReader reader(length, "message length");
    frame.declaredLength = reader.U32();
    if (frame.declaredLength > kMaxFrameSize) {
        frame.kind = ReadFrame::Kind::TooLong;
        return frame;
    }
    while (frame.body.size() < frame.declaredLength) {
        const std::size_t before = frame.body.size();
        const std::size_t piece = std::min<std::size_t>(kReadPiece, frame.declaredLength - before);
        frame.body.resize(before + piece);
        const std::size_t read = ReadFully(source, std::span(frame.body).subspan(before));
        frame.body.resize(before + read);
        if (read < piece) {
            break;  // the input ended inside this piece
        }
    }
    frame.kind = frame.body.size() == frame.declaredLength ? ReadFrame::Kind::Frame : ReadFrame::Kind::CutShort;
    return frame;
}

bool WriteFrame(ByteSink& sink, std::string_view body) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(kLengthSize + body.size());
    ByteAppender frame(bytes);
    frame.U32(static_cast<std::uint32_t>(body.size()));
    frame.Bytes(std::span(reinterpret_cast<const std::uint8_t*>(body.data()), body.size()));
    return sink.Write(bytes);
}

}  // namespace kestrand::host
