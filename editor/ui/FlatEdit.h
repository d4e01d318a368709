// A flat edit: a thin line around it instead of the sunken 3-D frame, its text centred between the
// field's top and bottom at every resolution. One line, or two for a text that may be wider than
// the field (a path): it then wraps onto the second line instead of scrolling out of sight. Either
// way it keys as a one-line field: no line breaks, and Tab, Enter and Esc go to the window.
#pragma once

#include "Control.h"

namespace kestrand::ui {

class TFlatEdit : public TControl {
public:
    void Create(HWND parent, int id, RECT place, const std::string& text, HFONT font, int lines = 1);

private:
    static LRESULT CALLBACK EditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                     DWORD_PTR lines);
};

}  // namespace kestrand::ui
