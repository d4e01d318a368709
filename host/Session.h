// One connection from a browser: requests in, one answer each, in order, until the input ends.
#pragma once

#include <string_view>

#include "Frames.h"
#include "HandOffOutcome.h"
#include "Json.h"

namespace kestrand::host {

// What a request is served with: the installed plug-in and the download manager.
class Services {
public:
    virtual ~Services() = default;
    // The whole answer to declared, ok or plugin-refused (without the id).
    virtual Json Declared() = 0;
    // The hand-off of a URL that passed the URL check.
    virtual handoff::HandOffOutcome HandOff(std::string_view url) = 0;
};

// Serves the connection. A caller that is not served gets one caller-refused answer to its first
// frame and nothing else. Answers 0 when the input ended where a frame would begin, 1 when the
// session ended early (a bad frame, a refused caller, an answer that could not be written).
int RunSession(ByteSource& input, ByteSink& output, Services& services, bool callerServed);

}  // namespace kestrand::host
