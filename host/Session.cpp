#include "Session.h"

#include "Answers.h"
#include "Requests.h"
#include "UrlCheck.h"

namespace kestrand::host {
namespace {

Json Serve(const Request& request, Services& services) {
    if (request.kind == Request::Kind::Declared) {
        return WithId(services.Declared(), request.id);
    }
    // An unsafe URL is refused here and never reaches the hand-off: nothing is written, posted
    // or started for it.
    if (const handoff::UrlRefusal refusal = handoff::CheckHandOffUrl(request.url);
        refusal != handoff::UrlRefusal::None) {
        return UrlRefusedAnswer(request, refusal);
    }
    return HandOffAnswer(request, services.HandOff(request.url));
}

Json Answer(const ReadFrame& frame, Services& services) {
    ParsedRequest parsed = ParseRequest(frame.body);
    if (!parsed.request) {
        return std::move(parsed.error);
    }
    return Serve(*parsed.request, services);
}

// Why a frame could not be read; after it the next frame cannot be found.
Json BadFrameAnswer(const ReadFrame& frame) {
    if (frame.kind == ReadFrame::Kind::TooLong) {
        return ErrorAnswer(kBadFrame,
                           "The message is longer than 1 MiB (" + std::to_string(frame.declaredLength) + " bytes).");
    }
    return ErrorAnswer(kBadFrame, "The input ended inside a message.");
}

}  // namespace

int RunSession(ByteSource& input, ByteSink& output, Services& services, bool callerServed) {
    if (!callerServed) {
        if (ReadNextFrame(input).kind != ReadFrame::Kind::End) {
            WriteFrame(output,
                       EncodeAnswer(ErrorAnswer(
                           kCallerRefused, "This host serves only the Kestrand extension; it refuses this caller.")));
        }
        return 1;
    }
    for (;;) {
        const ReadFrame frame = ReadNextFrame(input);
        switch (frame.kind) {
        case ReadFrame::Kind::End: return 0;
        case ReadFrame::Kind::TooLong:
        case ReadFrame::Kind::CutShort: WriteFrame(output, EncodeAnswer(BadFrameAnswer(frame))); return 1;
        case ReadFrame::Kind::Frame:
            if (!WriteFrame(output, EncodeAnswer(Answer(frame, services)))) {
                return 1;
            }
            break;
        }
    }
}

}  // namespace kestrand::host
