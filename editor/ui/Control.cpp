#include "Control.h"

#include <vector>

#include "Errors.h"
#include "OwnedHandles.h"

namespace kestrand::ui {

int ScreenDpi() {
    const WindowDeviceContext screen(nullptr);
    const int dpi = screen.Valid() ? GetDeviceCaps(screen.Get(), LOGPIXELSY) : 0;
    return dpi > 0 ? dpi : kDesignDpi;
}

int Scaled(int designPixels) { return MulDiv(designPixels, ScreenDpi(), kDesignDpi); }

void TControl::Create(HWND parent, const char* className, const std::string& text, DWORD style, DWORD exStyle,
                      RECT place, int id, void* createParam) {
    handle_ =
        CreateWindowExA(exStyle, className, text.c_str(), WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | style, place.left,
                        place.top, place.right - place.left, place.bottom - place.top, parent,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleA(nullptr), createParam);
    if (handle_ == nullptr) RaiseLastSystemError();
}

std::string TControl::Text() const {
    const int length = GetWindowTextLengthA(handle_);
    std::vector<char> buffer(static_cast<std::size_t>(length) + 1);
    const int copied = GetWindowTextA(handle_, buffer.data(), length + 1);
    return std::string(buffer.data(), static_cast<std::size_t>(copied > 0 ? copied : 0));
}

void TControl::SetText(const std::string& text) { SetWindowTextA(handle_, text.c_str()); }
bool TControl::Enabled() const { return IsWindowEnabled(handle_) != FALSE; }
void TControl::SetEnabled(bool enabled) { EnableWindow(handle_, enabled ? TRUE : FALSE); }
bool TControl::Visible() const { return IsWindowVisible(handle_) != FALSE; }
void TControl::SetVisible(bool visible) { ShowWindow(handle_, visible ? SW_SHOW : SW_HIDE); }
void TControl::SetFont(HFONT font) { SendMessageA(handle_, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE); }

}  // namespace kestrand::ui
