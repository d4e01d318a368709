// Narrow text <-> UTF-16. Windows builds use the active ANSI code page (CP_ACP), as the
// programs' narrow text is ANSI there; the native build uses UTF-8, so nothing is lost.
#pragma once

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

}  // namespace kestrand
