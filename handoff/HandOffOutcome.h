// What became of one hand-off to the download manager; plain C++, for callers that report it.
#pragma once

namespace kestrand::handoff {

// What became of one hand-off, and why when the manager did not take the URL.
enum class HandOffOutcome {
    TakenByMessage,  // "Parameter" written and the message posted to the running manager
    Started,         // the manager was started with the URL on its command line
    TextTooLong,     // the hand-off text would be longer than kMaxHandOffTextLength: nothing
                     // written, posted or started
    WriteFailed,     // the manager runs, but "Parameter" could not be written: nothing posted
    PostFailed,      // the manager runs, "Parameter" was written, the message could not be posted
    NoManagerPath,   // the manager does not run and "KestrandPath" names no program to start
    StartFailed,     // the manager does not run and its program could not be started
};

inline constexpr bool IsTaken(HandOffOutcome outcome) noexcept {
    return outcome == HandOffOutcome::TakenByMessage || outcome == HandOffOutcome::Started;
}

}  // namespace kestrand::handoff
