#include "HandOff.h"

#include <cstring>

#include "HandOffText.h"
#include "OwnedHandles.h"

namespace kestrand::handoff {
namespace {

HandOffOutcome HandOffToRunningManager(HWND managerWindow, std::string_view url, TextBuffer& text) {
    if (!RunningManagerText(text, url)) {
        return HandOffOutcome::TextTooLong;  // nothing is written or posted
    }
    // The manager reads "Parameter" when the message arrives: without the new text it would fetch
    // the URL of an earlier hand-off, so a failed write ends the hand-off here.
    if (!RegWriteString(HKEY_CURRENT_USER, kConsoleKey, kHandOffTextValue, text.View())) {
        return HandOffOutcome::WriteFailed;
    }
    return PostMessageA(managerWindow, kHandOffMessage, kHandOffWParam, 0) ? HandOffOutcome::TakenByMessage
                                                                           : HandOffOutcome::PostFailed;
}

HandOffOutcome StartManager(std::string_view url, TextBuffer& commandLine) {
    char pathBuffer[kRegistryTextSize];
    const std::string_view path = RegReadString(HKEY_CURRENT_USER, kConsoleKey, kManagerPathValue, "", pathBuffer);
    if (!ManagerCommandLine(commandLine, path, url)) {
        return HandOffOutcome::TextTooLong;  // nothing is stored or started
    }
    // Written before the start so that the download manager finds it when it looks. A failed
    // write does not stop the start: the command line itself carries the URL.
    RegWriteString(HKEY_CURRENT_USER, kConsoleKey, kHandOffTextValue, commandLine.View());
    if (!IsStartablePath(path)) {
        return HandOffOutcome::NoManagerPath;
    }
    return WinExec(commandLine.CString(), SW_SHOWNORMAL) > 31 ? HandOffOutcome::Started : HandOffOutcome::StartFailed;
}

}  // namespace

HandOffOutcome HandOffUrl(std::string_view url) noexcept {
    // One buffer for either text, on the caller's stack (32 KiB of a browser's usual 1 MiB).
    char textBuffer[kMaxHandOffTextLength + 1];
    TextBuffer text(textBuffer);
    if (HWND managerWindow = FindWindowA(kManagerWindowClass, nullptr)) {
        return HandOffToRunningManager(managerWindow, url, text);
    }
    return StartManager(url, text);
}

std::int32_t HandOffDownload(std::string_view url) noexcept { return IsTaken(HandOffUrl(url)) ? 1 : 0; }

std::string_view RegReadString(HKEY root, const char* subkey, const char* valueName, std::string_view defaultText,
                               char (&buffer)[kRegistryTextSize]) noexcept {
    HKEY opened = nullptr;
    if (RegOpenKeyExA(root, subkey, 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS) {
        return defaultText;
    }
    const RegistryKeyHandle key(opened);
    DWORD size = kRegistryTextSize;
    if (RegQueryValueExA(key.Get(), valueName, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size) !=
        ERROR_SUCCESS) {
        return defaultText;
    }
    // Up to the first zero byte; a value stored without one ends where its bytes end.
    const std::size_t stored = size < kRegistryTextSize ? size : kRegistryTextSize;
    const void* zero = std::memchr(buffer, '\0', stored);
    return std::string_view(buffer, zero != nullptr ? static_cast<const char*>(zero) - buffer : stored);
}

bool RegWriteString(HKEY root, const char* subkey, const char* valueName, std::string_view text) noexcept {
    HKEY opened = nullptr;
    if (RegCreateKeyExA(root, subkey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &opened, nullptr) !=
        ERROR_SUCCESS) {
        return false;
    }
    const RegistryKeyHandle key(opened);
    return RegSetValueExA(key.Get(), valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.data()),
                          static_cast<DWORD>(text.size())) == ERROR_SUCCESS;
}

}  // namespace kestrand::handoff
