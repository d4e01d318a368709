// A child control of a system or own class, placed in its parent's client pixels.
#pragma once

#include <windows.h>

#include <string>

namespace kestrand::ui {

class TControl {
public:
    HWND Handle() const noexcept { return handle_; }
    std::string Text() const;
    void SetText(const std::string& text);
    bool Enabled() const;
    void SetEnabled(bool enabled);
    bool Visible() const;
    void SetVisible(bool visible);
    void SetFont(HFONT font);

protected:
    // The parent destroys the control with itself. `createParam` reaches a class of our own at
    // WM_NCCREATE.
    void Create(HWND parent, const char* className, const std::string& text, DWORD style, DWORD exStyle, RECT place,
                int id = 0, void* createParam = nullptr);

private:
    HWND handle_ = nullptr;
};

// The layout is drawn at 96 dots per inch; on a display of another resolution every figure is
// scaled by it, as the system scales the fonts' point sizes.
constexpr int kDesignDpi = 96;
// The display's resolution in dots per inch, as this process sees it (it declares itself aware).
int ScreenDpi();
// A length of the 96-DPI layout in the display's pixels.
int Scaled(int designPixels);
// A place of the 96-DPI layout (left, top, width, height) in the display's pixels.
inline RECT Place(int left, int top, int width, int height) {
    return RECT{Scaled(left), Scaled(top), Scaled(left + width), Scaled(top + height)};
}

}  // namespace kestrand::ui
