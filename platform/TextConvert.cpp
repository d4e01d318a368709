#include "TextConvert.h"

namespace kestrand {

NarrowText WideToNarrowChecked(std::u16string_view text) {
    NarrowText narrow{WideToNarrow(text)};
    narrow.exact = NarrowToWide(narrow.text) == text;
    return narrow;
}

#ifdef _WIN32

std::wstring SystemText(std::string_view text) {
    const std::u16string wide = NarrowToWide(text);
    return std::wstring(wide.begin(), wide.end());
}

std::string NarrowFromSystem(std::wstring_view text) {
    return WideToNarrow(std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}

#endif

}  // namespace kestrand
