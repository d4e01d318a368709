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
std::string FormatSystemMessage(std::uint32_t code) {
    std::string text = SystemError::SystemText(code);
    return "System Error.  Code: " + std::to_string(code) + ".\r\n" + text;
}
}  // namespace

SystemError::SystemError(std::uint32_t code) : Error(FormatSystemMessage(code)), code_(code) {}

SystemError::SystemError(std::uint32_t code, const std::string& context)
    : Error(context + ": " + FormatSystemMessage(code)), code_(code) {}

std::string SystemError::SystemText(std::uint32_t code) {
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
    return text;
#else
    return std::strerror(static_cast<int>(code));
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

}  // namespace kestrand
