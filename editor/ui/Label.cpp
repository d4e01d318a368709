#include "Label.h"

namespace kestrand::ui {

void TLabel::Create(HWND parent, const std::string& text, POINT position, HFONT font) {
    HDC context = GetDC(parent);
    HGDIOBJ previous = SelectObject(context, font);
    SIZE extent{};
    GetTextExtentPoint32A(context, text.c_str(), static_cast<int>(text.size()), &extent);
    SelectObject(context, previous);
    ReleaseDC(parent, context);
    TControl::Create(parent, "STATIC", text, SS_LEFT | SS_NOPREFIX, 0,
                     Place(position.x, position.y, extent.cx, extent.cy));
    SetFont(font);
}

}  // namespace kestrand::ui
