// Narrow text <-> UTF-16. A program's narrow text is chosen when it is linked: UTF-8 (the native
// build, and restool in every build: nothing is lost, and every build reads and writes the same
// bytes) or, for the other Windows programs, the active ANSI code page (CP_ACP), the narrow text
// of the system's A-calls. The platform layer hands paths to the system in the same encoding.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kestrand {

std::u16string NarrowToWide(std::string_view text);
std::string WideToNarrow(std::u16string_view text);

// Narrow text, and whether it gives the wide text back exactly. On Windows a character the code
// page lacks turns into '?' or a look-alike; in UTF-8 only a lone surrogate is lost.
struct NarrowText {
    std::string text;
    bool exact = true;
};
NarrowText WideToNarrowChecked(std::u16string_view text);

// A narrow path as std::filesystem takes it (whose own conversion of narrow text on Windows is
// neither UTF-8 nor the code page), and back.
std::filesystem::path FileSystemPath(const std::string& path);
std::string NarrowPath(const std::filesystem::path& path);

#ifdef _WIN32
// Narrow text as the system's W-calls take it, and their text back as narrow text.
std::wstring SystemText(std::string_view text);
std::string NarrowFromSystem(std::wstring_view text);
#endif

}  // namespace kestrand
