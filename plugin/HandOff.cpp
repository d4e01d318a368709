#include "HandOff.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "HandOffText.h"
#include "Win32Handles.h"

namespace kestrand::plugin {
namespace {

constexpr DWORD RegistryBufferSize = 1024;

std::int32_t HandOffToRunningManager(HWND managerWindow, const std::string& url) {
  RegWriteString(HKEY_CURRENT_USER, ConsoleKey, HandOffTextValue, RunningManagerText(url));
  PostMessageA(managerWindow, HandOffMessage, HandOffWParam, 0);
  return 1;
}

std::int32_t StartManager(const std::string& url) {
  const std::string path = RegReadString(HKEY_CURRENT_USER, ConsoleKey, ManagerPathValue, "");
  const std::string commandLine = ManagerCommandLine(path, url);
  // Written before the start so that the download manager finds it when it looks.
  RegWriteString(HKEY_CURRENT_USER, ConsoleKey, HandOffTextValue, commandLine);
  if (!IsStartablePath(path)) {
    return 0;
  }
  return WinExec(commandLine.c_str(), SW_SHOWNORMAL) > 31 ? 1 : 0;
}

}  // namespace

std::int32_t HandOffDownload(const std::string& url) noexcept {
  try {
    if (HWND managerWindow = FindWindowA(ManagerWindowClass, nullptr)) {
      return HandOffToRunningManager(managerWindow, url);
    }
    return StartManager(url);
  } catch (...) {
    // Only composing the texts can fail (out of memory): nothing was handed off.
    return 0;
  }
}

std::string RegReadString(HKEY root, const char* subkey, const char* valueName,
                          const std::string& defaultText) {
  HKEY opened = nullptr;
  if (RegOpenKeyExA(root, subkey, 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS) {
    return defaultText;
  }
  const RegistryKey key(opened);
  std::array<char, RegistryBufferSize> buffer{};
  DWORD size = RegistryBufferSize;
  if (RegQueryValueExA(key.get(), valueName, nullptr, nullptr, reinterpret_cast<BYTE*>(buffer.data()),
                       &size) != ERROR_SUCCESS) {
    return defaultText;
  }
  // Up to the first zero byte; a value stored without one ends where its bytes end.
  const std::size_t length = strnlen(buffer.data(), std::min<std::size_t>(size, buffer.size()));
  return std::string(buffer.data(), length);
}

void RegWriteString(HKEY root, const char* subkey, const char* valueName, const std::string& text) {
  HKEY opened = nullptr;
  if (RegCreateKeyExA(root, subkey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                      &opened, nullptr) != ERROR_SUCCESS) {
    return;
  }
  const RegistryKey key(opened);
  RegSetValueExA(key.get(), valueName, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.data()),
                 static_cast<DWORD>(text.size()));
}

}  // namespace kestrand::plugin

