#include "Label.h"

namespace kestrand::ui {

void TLabel::Create(HWND parent, const std::string& text, POINT position, HFONT font) {
    HDC context = GetDC(parent);
    HGDIOBJ previous = SelectObject(context, font);
    SIZE extent{};
    GetTextExtentPoint32A(context, text.c_str(), static_cast<int>(text.size()), &extent);
    SelectObject(context, previous);
    ReleaseDC(parent, context);
    // The text's extent is in the display's pixels already.
    const RECT corner = Place(position.x, position.y, 0, 0);
    TControl::Create(parent, "STATIC", text, SS_LEFT | SS_NOPREFIX, 0,
                     RECT{corner.left, corner.top, corner.left + extent.cx, corner.top + extent.cy});
    SetFont(font);
}

}  // namespace kestrand::ui
