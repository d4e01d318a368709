// Fuzz target: any bytes on the host's standard input, through a whole session (frames, JSON,
// requests, answers), with services that touch nothing. Every answer must be one frame of at most
// 1 MiB holding a JSON object with "ok".
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "Frames.h"
#include "Json.h"
#include "Session.h"

namespace {

using namespace kestrand::host;

class BytesIn : public ByteSource {
public:
    explicit BytesIn(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::size_t Read(std::span<std::uint8_t> buffer) override {
        // Small, uneven pieces, as a pipe may give them.
        const std::size_t count = std::min({buffer.size(), bytes_.size(), static_cast<std::size_t>(7 + turn_++ % 5)});
        std::copy_n(bytes_.begin(), count, buffer.begin());
        bytes_ = bytes_.subspan(count);
        return count;
    }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t turn_ = 0;
};

class AnswersOut : public ByteSink {
public:
    bool Write(std::span<const std::uint8_t> bytes) override {
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
        return true;
    }
    std::vector<std::uint8_t> bytes_;
};

class Inert : public Services {
public:
    Json Declared() override { return Json{{"ok", true}, {"plugin", "NPKestrand.dll"}, {"pairs", Json::array()}}; }
    kestrand::handoff::HandOffOutcome HandOff(std::string_view) override {
        return kestrand::handoff::HandOffOutcome::NoManagerPath;
    }
};

void CheckAnswers(const std::vector<std::uint8_t>& bytes) {
    BytesIn answers(bytes);
    for (;;) {
        const ReadFrame frame = ReadNextFrame(answers);
        if (frame.kind == ReadFrame::Kind::End) return;
        if (frame.kind != ReadFrame::Kind::Frame) std::abort();
        const Json answer = Json::parse(frame.body.begin(), frame.body.end(), nullptr, false);
        if (!answer.is_object() || !answer.contains("ok")) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte chooses whether the caller is served.
    BytesIn input(std::span(data + 1, size - 1));
    AnswersOut output;
    Inert services;
    RunSession(input, output, services, data[0] % 2 == 0);
    CheckAnswers(output.bytes_);
    return 0;
}
