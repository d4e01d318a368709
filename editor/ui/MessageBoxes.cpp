#include "MessageBoxes.h"

namespace kestrand::ui {

namespace {
// The platform's user-interface language for this program is German.
constexpr const char* kWarningCaption = "Warnung";
}  // namespace

void ShowWarning(HWND owner, const std::string& text) {
    MessageBoxA(owner, text.c_str(), kWarningCaption, MB_OK | MB_ICONWARNING);
}

void ShowErrorBox(HWND owner, const std::string& caption, const std::string& text) {
    MessageBoxA(owner, text.c_str(), caption.c_str(), MB_OK | MB_ICONSTOP);
}

}  // namespace kestrand::ui
