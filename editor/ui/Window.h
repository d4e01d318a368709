// A window of our own class whose messages reach a C++ object: the base of the editor's windows.
#pragma once

#include <windows.h>

#include <exception>
#include <string>

namespace kestrand::ui {

// Every window of ours finds its C++ object in its GWLP_USERDATA slot: it is the one place that
// windows of our own classes and of the system's (a BUTTON) alike offer us, so one lookup serves
// a window procedure, a subclass procedure and a parent asking about a child (WM_DRAWITEM).
// Our own classes fill it at WM_NCCREATE, so that no message of theirs is missed; a system
// class's window right after it is created.
template <typename Object>
void BindObject(HWND window, Object* object) {
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(object));
}

// The object bound to the window, or null (none yet, or no longer).
template <typename Object>
Object* BoundObject(HWND window) {
    return reinterpret_cast<Object*>(GetWindowLongPtrA(window, GWLP_USERDATA));
}

// Where a window of this size placed at `wanted` (screen pixels) lies wholly inside the work area
// of the monitor it opens on: `wanted` itself where the window fits there, else moved just as far
// as needed (to the work area's left or top edge when the window is larger than it).
POINT InsideWorkArea(POINT wanted, SIZE size);

class TWindow {
public:
    TWindow() = default;
    TWindow(const TWindow&) = delete;
    TWindow& operator=(const TWindow&) = delete;
    // Destroys the window if it still exists.
    virtual ~TWindow();

    HWND Handle() const noexcept { return handle_; }

protected:
    // Registers the class on first use; every window of the class dispatches to its object.
    static void RegisterWindowClass(const char* className, HICON icon);
    // Creates a top-level window whose client area has the given size at a screen position.
    void CreateTopLevel(const char* className, const std::string& caption, DWORD style, DWORD exStyle, POINT position,
                        SIZE client, HWND owner);

    // Messages not handled here go to DefWindowProc.
    virtual LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    // An error escaped a handler: shown by the program's general error box.
    virtual void ShowException(const std::exception& error) = 0;

private:
    static LRESULT CALLBACK Dispatch(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    HWND handle_ = nullptr;
};

}  // namespace kestrand::ui
