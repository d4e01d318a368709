// The editor's message boxes: its own warnings and the general error box.
#pragma once

#include <windows.h>

#include <string>

namespace kestrand::ui {

// A modal warning: warning icon, one OK button, the platform's caption for a warning.
void ShowWarning(HWND owner, const std::string& text);
// The general error box: stop icon, the error's text, one OK button.
void ShowErrorBox(HWND owner, const std::string& caption, const std::string& text);

}  // namespace kestrand::ui
