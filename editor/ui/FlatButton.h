// A flat push button with a 16 x 16 picture left of its caption: no 3-D frame until the mouse is
// over it, sunken while pressed, the picture greyed while disabled; optionally a tool tip.
#pragma once

#include "Control.h"
#include "Handles.h"

namespace kestrand::ui {

class TFlatButton : public TControl {
public:
    TFlatButton() = default;
    TFlatButton(const TFlatButton&) = delete;
    TFlatButton& operator=(const TFlatButton&) = delete;

    // iconId 0: caption only.
    void Create(HWND parent, int id, RECT place, const std::string& caption, int iconId, HFONT font);
    void SetToolTip(const std::string& text);

    // The parent passes on WM_DRAWITEM; true when it was for a flat button.
    static bool DrawItem(const DRAWITEMSTRUCT& item);

private:
    static LRESULT CALLBACK HoverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR);
    void Draw(const DRAWITEMSTRUCT& item) const;
    void DrawContent(HDC context, const RECT& area, bool pressed, bool disabled) const;

    IconHandle icon_;
    int pictureSize_ = 0;  // display pixels
    int pictureGap_ = 0;
    HWND toolTip_ = nullptr;  // destroyed with the parent window, which owns it
    bool hot_ = false;
};

}  // namespace kestrand::ui
