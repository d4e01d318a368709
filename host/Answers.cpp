#include "Answers.h"

#include "Frames.h"
#include "Requests.h"

namespace kestrand::host {
namespace {

using handoff::HandOffOutcome;
using handoff::UrlRefusal;

struct RefusalText {
    const char* outcome;
    const char* message;
};

RefusalText DescribeRefusal(UrlRefusal refusal) {
    switch (refusal) {
    case UrlRefusal::None: break;
    case UrlRefusal::Scheme:
        return {"scheme", "Only http, https and ftp addresses can be handed to the download manager."};
    case UrlRefusal::ControlCharacter:
        return {"control-character",
                "The address holds a control character (a line break or a tab, say), which the download "
                "manager's text cannot carry."};
    case UrlRefusal::BlankOrQuote:
        return {"blank-or-quote",
                "The address holds a blank or a double quote, which would add an argument to the download "
                "manager's command line."};
    case UrlRefusal::NotAscii:
        return {"not-ascii",
                "The address holds characters that are not percent-encoded, which the download manager would "
                "not receive unchanged."};
    case UrlRefusal::TooLong: return {"too-long", "The address is too long for the download manager's command line."};
    }
    return {"none", ""};
}

// The outcome's name in the answer, its error code and its message when the URL was not taken.
struct OutcomeText {
    const char* outcome;
    const char* error;
    const char* message;
};

OutcomeText DescribeOutcome(HandOffOutcome outcome) {
    switch (outcome) {
    case HandOffOutcome::TakenByMessage: return {"message", nullptr, nullptr};
    case HandOffOutcome::Started: return {"started", nullptr, nullptr};
    case HandOffOutcome::TextTooLong:
        return {"too-long", kUrlRefused, "The address is too long for the download manager's command line."};
    case HandOffOutcome::WriteFailed:
        return {"write-failed", kManagerUnreachable,
                "The download manager runs, but the download could not be stored for it in the registry."};
    case HandOffOutcome::PostFailed:
        return {"post-failed", kManagerUnreachable,
                "The download manager runs, but it could not be told about the download."};
    case HandOffOutcome::NoManagerPath:
        return {"no-manager-path", kManagerUnreachable,
                "The download manager does not run, and no program path is registered to start it."};
    case HandOffOutcome::StartFailed:
        return {"start-failed", kManagerUnreachable, "The download manager does not run and could not be started."};
    }
    return {"unknown", kManagerUnreachable, "The download could not be handed over."};
}

// The browser's view of the download, repeated so that a caller can tell its answers apart.
Json WithDownload(Json answer, const Request& request) {
    answer["url"] = request.url;
    for (const auto& [name, value] :
         {std::pair{"mimeType", &request.mimeType}, std::pair{"fileName", &request.fileName},
          std::pair{"referrer", &request.referrer}}) {
        if (*value) {
            answer[name] = **value;
        }
    }
    return answer;
}

Json NotTaken(const Request& request, const char* error, const char* outcome, const char* message) {
    Json answer;
    answer["ok"] = false;
    answer["taken"] = false;
    answer["error"] = error;
    answer["outcome"] = outcome;
    answer["message"] = message;
    return WithId(WithDownload(std::move(answer), request), request.id);
}

std::string Dump(const Json& answer) {
    // Every text in an answer is UTF-8 already; a stray byte is replaced rather than thrown over.
    return answer.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace

Json ErrorAnswer(std::string_view code, std::string_view message) {
    Json answer;
    answer["ok"] = false;
    answer["error"] = code;
    answer["message"] = message;
    return answer;
}

Json WithId(Json answer, const Json& id) {
    if (id.is_null()) {
        return answer;
    }
    Json withId;
    withId["id"] = id;
    for (auto& [key, value] : answer.items()) {
        withId[key] = std::move(value);
    }
    return withId;
}

Json DeclaredAnswer(std::string_view pluginPath, const std::vector<declaration::DeclaredPair>& pairs) {
    Json answer;
    answer["ok"] = true;
    answer["plugin"] = pluginPath;
    answer["pairs"] = Json::array();
    for (const auto& pair : pairs) {
        answer["pairs"].push_back(Json{{"extension", pair.extension}, {"mimeType", pair.mimeType}});
    }
    return answer;
}

Json PluginRefusedAnswer(std::string_view pluginPath, std::string_view reason) {
    Json answer = ErrorAnswer(kPluginRefused, reason);
    answer["plugin"] = pluginPath;
    return answer;
}

Json UrlRefusedAnswer(const Request& request, UrlRefusal refusal) {
    const RefusalText text = DescribeRefusal(refusal);
    return NotTaken(request, kUrlRefused, text.outcome, text.message);
}

Json HandOffAnswer(const Request& request, HandOffOutcome outcome) {
    const OutcomeText text = DescribeOutcome(outcome);
    if (!handoff::IsTaken(outcome)) {
        return NotTaken(request, text.error, text.outcome, text.message);
    }
    Json answer;
    answer["ok"] = true;
    answer["taken"] = true;
    answer["outcome"] = text.outcome;
    return WithId(WithDownload(std::move(answer), request), request.id);
}

std::string EncodeAnswer(const Json& answer) {
    std::string body = Dump(answer);
    if (body.size() <= kMaxFrameSize) {
        return body;
    }
    const Json tooLarge = ErrorAnswer(kAnswerTooLarge, "The answer would be longer than 1 MiB.");
    const auto id = answer.find("id");
    body = Dump(id != answer.end() ? WithId(tooLarge, *id) : tooLarge);
    // An id so long that even the short answer does not fit is left out.
    return body.size() <= kMaxFrameSize ? body : Dump(tooLarge);
}

}  // namespace kestrand::host
