// The answers of the protocol (PROTOCOL.md beside this file): what each says, and the frame
// body each becomes.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "Declaration.h"
#include "HandOffOutcome.h"
#include "Json.h"
#include "UrlCheck.h"

namespace kestrand::host {

struct Request;

// The error codes.
inline constexpr char kBadFrame[] = "bad-frame";
inline constexpr char kBadJson[] = "bad-json";
inline constexpr char kBadRequest[] = "bad-request";
inline constexpr char kUnknownRequest[] = "unknown-request";
inline constexpr char kCallerRefused[] = "caller-refused";
inline constexpr char kPluginRefused[] = "plugin-refused";
inline constexpr char kUrlRefused[] = "url-refused";
inline constexpr char kManagerUnreachable[] = "manager-unreachable";
inline constexpr char kAnswerTooLarge[] = "answer-too-large";

// {"ok": false, "error": code, "message": message}
Json ErrorAnswer(std::string_view code, std::string_view message);
// The answer with the request's id first; an id that is null leaves the answer as it is.
Json WithId(Json answer, const Json& id);

// declared: the plug-in's path (UTF-8) and its pairs in the plug-in's order (UTF-8).
Json DeclaredAnswer(std::string_view pluginPath, const std::vector<declaration::DeclaredPair>& pairs);
// declared, for a plug-in that cannot be read or fails the check: why, in a sentence (UTF-8).
Json PluginRefusedAnswer(std::string_view pluginPath, std::string_view reason);

// handOff: a URL that is not handed over, or what the hand-off came to.
Json UrlRefusedAnswer(const Request& request, handoff::UrlRefusal refusal);
Json HandOffAnswer(const Request& request, handoff::HandOffOutcome outcome);

// The frame body of an answer: compact JSON, never longer than the frame limit (an answer that
// would be is replaced by an answer-too-large error that keeps its id).
std::string EncodeAnswer(const Json& answer);

}  // namespace kestrand::host
