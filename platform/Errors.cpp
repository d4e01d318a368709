#include "Errors.h"

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <windows.h>

#include "OwnedHandles.h"
#include "TextConvert.h"
#endif

namespace kestrand {

namespace {
std::string FormatSystemMessage(std::uint32_t code, const std::string& subject) {
    std::string text = SystemError::SystemText(code, subject);
    return "System Error.  Code: " + std::to_string(code) + ".\r\n" + text;
}

// The system's texts mark the places for names with %1 to %99, each perhaps followed by a
// format in exclamation marks (%1!s!). The text is asked for without them filled in (the caller's
// arguments are not the system's to read) and each is filled here.
std::string FillInserts(const std::string& text, const std::string& subject) {
    const std::string name = subject.empty() ? "the file" : subject;
    std::string filled;
    for (std::size_t at = 0; at < text.size();) {
        if (text[at] == '%' && at + 1 < text.size() && text[at + 1] >= '1' && text[at + 1] <= '9') {
            at += 2;
            if (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
            if (at < text.size() && text[at] == '!') {
                const std::size_t end = text.find('!', at + 1);
                if (end != std::string::npos) at = end + 1;
            }
            filled += name;
        } else {
            filled += text[at++];
        }
    }
    return filled;
}
}  // namespace

SystemError::SystemError(std::uint32_t code) : Error(FormatSystemMessage(code, {})), code_(code) {}

SystemError::SystemError(std::uint32_t code, const std::string& context, const std::string& subject)
    : Error(context + ": " + FormatSystemMessage(code, subject)), code_(code) {}

std::string SystemError::SystemText(std::uint32_t code, const std::string& subject) {
#ifdef _WIN32
    wchar_t* buffer = nullptr;
    DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    const LocalMemory owned(buffer);
    std::string text;
    if (length != 0 && buffer != nullptr) text = NarrowFromSystem(std::wstring_view(buffer, length));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    if (text.empty()) text = "Unknown error " + std::to_string(code);
    return FillInserts(text, subject);
#else
    return FillInserts(std::strerror(static_cast<int>(code)), subject);
#endif
}

void RaiseSystemError(std::uint32_t code) { throw SystemError(code); }

namespace {
std::uint32_t LastSystemErrorCode() {
#ifdef _WIN32
    return GetLastError();
#else
    return static_cast<std::uint32_t>(errno);
#endif
}
}  // namespace

void RaiseLastSystemError() { RaiseSystemError(LastSystemErrorCode()); }

void RaiseLastSystemError(const std::string& context) { throw SystemError(LastSystemErrorCode(), context); }

void RaiseLastSystemError(const std::string& context, const std::string& subject) {
    throw SystemError(LastSystemErrorCode(), context, subject);
}

}  // namespace kestrand
