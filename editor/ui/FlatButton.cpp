#include "FlatButton.h"

#include <commctrl.h>

#include "Errors.h"
#include "OwnedHandles.h"
#include "Window.h"

namespace kestrand::ui {

namespace {
constexpr UINT_PTR kHoverSubclassId = 1;
constexpr int kDesignPictureSize = 16;
constexpr int kDesignPictureGap = 4;
}  // namespace

void TFlatButton::Create(HWND parent, int id, RECT place, const std::string& caption, int iconId, HFONT font) {
    pictureSize_ = Scaled(kDesignPictureSize);
    pictureGap_ = Scaled(kDesignPictureGap);
    if (iconId != 0) icon_ = LoadIconResource(iconId, pictureSize_, pictureSize_);
    TControl::Create(parent, "BUTTON", caption, BS_OWNERDRAW | WS_TABSTOP, 0, place, id);
    SetFont(font);
    BindObject(Handle(), this);
    SetWindowSubclass(Handle(), &TFlatButton::HoverProc, kHoverSubclassId, 0);
}

void TFlatButton::SetToolTip(const std::string& text) {
    if (toolTip_ == nullptr) {
        toolTip_ = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                                   CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, GetParent(Handle()),
                                   nullptr, GetModuleHandleA(nullptr), nullptr);
        if (toolTip_ == nullptr) RaiseLastSystemError();
    }
    TTTOOLINFOA tool{};
    tool.cbSize = sizeof(tool);
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = GetParent(Handle());
    tool.uId = reinterpret_cast<UINT_PTR>(Handle());
    tool.lpszText = const_cast<char*>(text.c_str());
    SendMessageA(toolTip_, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&tool));
}

bool TFlatButton::DrawItem(const DRAWITEMSTRUCT& item) {
    if (item.CtlType != ODT_BUTTON) return false;
    auto* button = BoundObject<TFlatButton>(item.hwndItem);
    if (button == nullptr) return false;
    button->Draw(item);
    return true;
}

// The icon and caption, centred, in the button's own font; one pixel down and right while pressed.
void TFlatButton::DrawContent(HDC context, const RECT& area, bool pressed, bool disabled) const {
    const std::string caption = Text();
    const SelectedObject withFont(context, reinterpret_cast<HFONT>(SendMessageA(Handle(), WM_GETFONT, 0, 0)));
    SIZE extent{};
    GetTextExtentPoint32A(context, caption.c_str(), static_cast<int>(caption.size()), &extent);
    const int contentWidth = extent.cx + (icon_.Valid() ? pictureSize_ + pictureGap_ : 0);
    const int shift = pressed ? 1 : 0;
    int x = area.left + (area.right - area.left - contentWidth) / 2 + shift;
    const int middle = (area.top + area.bottom) / 2 + shift;
    if (icon_.Valid()) {
        DrawState(context, nullptr, nullptr, reinterpret_cast<LPARAM>(icon_.Get()), 0, x, middle - pictureSize_ / 2,
                  pictureSize_, pictureSize_, DST_ICON | (disabled ? DSS_DISABLED : DSS_NORMAL));
        x += pictureSize_ + pictureGap_;
    }
    RECT text{x, area.top + shift, x + extent.cx, area.bottom + shift};
    SetBkMode(context, TRANSPARENT);
    SetTextColor(context, GetSysColor(disabled ? COLOR_GRAYTEXT : COLOR_BTNTEXT));
    DrawTextA(context, caption.c_str(), static_cast<int>(caption.size()), &text,
              DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX);
}

void TFlatButton::Draw(const DRAWITEMSTRUCT& item) const {
    HDC context = item.hDC;
    RECT area = item.rcItem;
    const bool pressed = (item.itemState & ODS_SELECTED) != 0;
    const bool disabled = (item.itemState & ODS_DISABLED) != 0;
    const bool focused = (item.itemState & ODS_FOCUS) != 0;

    FillRect(context, &area, GetSysColorBrush(hot_ && !disabled ? COLOR_3DHILIGHT : COLOR_BTNFACE));
    if (pressed) {
        DrawEdge(context, &area, BDR_SUNKENOUTER, BF_RECT);
    } else if ((hot_ || focused) && !disabled) {
        FrameRect(context, &area, GetSysColorBrush(COLOR_BTNSHADOW));
    }

    DrawContent(context, area, pressed, disabled);
    if (focused && (item.itemState & ODS_NOFOCUSRECT) == 0) {
        RECT focus = area;
        InflateRect(&focus, -3, -3);
        DrawFocusRect(context, &focus);
    }
}

LRESULT CALLBACK TFlatButton::HoverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
    auto* self = BoundObject<TFlatButton>(window);
    switch (message) {
    case WM_MOUSEMOVE:
        if (self != nullptr && !self->hot_) {
            self->hot_ = true;
            TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, window, 0};
            TrackMouseEvent(&track);
            InvalidateRect(window, nullptr, FALSE);
        }
        break;
    case WM_MOUSELEAVE:
        if (self == nullptr) break;
        self->hot_ = false;
        InvalidateRect(window, nullptr, FALSE);
        break;
    case WM_NCDESTROY:
        RemoveWindowSubclass(window, &TFlatButton::HoverProc, kHoverSubclassId);
        BindObject<TFlatButton>(window, nullptr);
        break;
    default: break;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

}  // namespace kestrand::ui
