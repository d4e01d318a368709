#include "Label.h"

#include "OwnedHandles.h"

namespace kestrand::ui {

void TLabel::Create(HWND parent, const std::string& text, POINT position, HFONT font) {
    SIZE extent{};
    {
        const WindowDeviceContext context(parent);
        const SelectedObject withFont(context.Get(), font);
        GetTextExtentPoint32A(context.Get(), text.c_str(), static_cast<int>(text.size()), &extent);
    }
    // The text's extent is in the display's pixels already.
    const RECT corner = Place(position.x, position.y, 0, 0);
    TControl::Create(parent, "STATIC", text, SS_LEFT | SS_NOPREFIX, 0,
                     RECT{corner.left, corner.top, corner.left + extent.cx, corner.top + extent.cy});
    SetFont(font);
}

}  // namespace kestrand::ui
