// Passing a download's URL to the download manager: through "Parameter" and a posted message
// when it runs, or by starting it with the URL on its command line. The plug-in and the native
// host both hand off through here; both keep the plug-in's rules (no C++ runtime, fixed buffers).
#pragma once

#include <cstdint>
#include <string_view>

#include <windows.h>

#include "HandOffOutcome.h"

namespace kestrand::handoff {

// With the manager running, the URL is taken only when "Parameter" was written and the message
// was posted; nothing is posted after a failed write (the manager would fetch the URL
// "Parameter" held before). Without it, "Parameter" receives the command line before the start,
// also when there is nothing to start. A URL whose hand-off text would exceed
// kMaxHandOffTextLength is not handed off at all.
HandOffOutcome HandOffUrl(std::string_view url) noexcept;

// The plug-in's view of the same hand-off: 1 when the download manager took the URL, 0 when not.
std::int32_t HandOffDownload(std::string_view url) noexcept;

// The size of the buffer that RegReadString reads into, as the registry query is given it.
inline constexpr DWORD kRegistryTextSize = 1024;

// The text of a registry value up to its first zero byte (at most 1024 bytes), kept in buffer;
// or defaultText when it cannot be had (no key, no value, a value larger than the buffer).
std::string_view RegReadString(HKEY root, const char* subkey, const char* valueName, std::string_view defaultText,
                               char (&buffer)[kRegistryTextSize]) noexcept;

// Stores text as REG_SZ without its terminating zero, creating the key when needed. True when
// stored; false when the key cannot be opened or created for writing or the value cannot be
// set, and then the value keeps what it held.
bool RegWriteString(HKEY root, const char* subkey, const char* valueName, std::string_view text) noexcept;

}  // namespace kestrand::handoff
