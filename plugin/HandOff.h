// Passing a stream's URL to the download manager: through "Parameter" and a posted message
// when it runs, or by starting it with the URL on its command line.
#pragma once

#include <cstdint>
#include <string>

#include <windows.h>

namespace kestrand::plugin {

// 1 when the download manager took the URL, 0 when not. Never throws.
std::int32_t HandOffDownload(const std::string& url) noexcept;

// The text of a registry value (at most 1024 bytes), or defaultText when it cannot be had.
std::string RegReadString(HKEY root, const char* subkey, const char* valueName,
                          const std::string& defaultText);

// Stores text as REG_SZ without its terminating zero, creating the key when needed. A key that
// cannot be opened or created leaves the value as it was.
void RegWriteString(HKEY root, const char* subkey, const char* valueName, const std::string& text);

}  // namespace kestrand::plugin
