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

inline RECT Place(int left, int top, int width, int height) { return RECT{left, top, left + width, top + height}; }

}  // namespace kestrand::ui
