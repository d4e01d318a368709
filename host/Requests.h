// The requests of the protocol (PROTOCOL.md beside this file), read from one frame's body.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "Json.h"

namespace kestrand::host {

struct Request {
    enum class Kind { Declared, HandOff };
    Kind kind = Kind::Declared;
    Json id;  // null when the request carries none
    // handOff only: the URL, and the browser's view of the download for the answer.
    std::string url;
    std::optional<std::string> mimeType;
    std::optional<std::string> fileName;
    std::optional<std::string> referrer;
};

// A request, or the error answer for a body that is none (bad-json, bad-request,
// unknown-request; the answer repeats the request's id where it had a good one).
struct ParsedRequest {
    std::optional<Request> request;
    Json error;
};

ParsedRequest ParseRequest(std::span<const std::uint8_t> body);

}  // namespace kestrand::host
