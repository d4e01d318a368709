#include "Window.h"

#include <algorithm>

#include "Control.h"

#include "Errors.h"

namespace kestrand::ui {

POINT InsideWorkArea(POINT wanted, SIZE size) {
    const RECT place{wanted.x, wanted.y, wanted.x + size.cx, wanted.y + size.cy};
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (!GetMonitorInfoA(MonitorFromRect(&place, MONITOR_DEFAULTTONEAREST), &monitor)) return wanted;
    const RECT& work = monitor.rcWork;
    // The top left corner wins over the bottom right: the caption and the system menu stay reachable.
    return POINT{std::max(work.left, std::min(wanted.x, work.right - size.cx)),
                 std::max(work.top, std::min(wanted.y, work.bottom - size.cy))};
}

TWindow::~TWindow() {
    if (handle_ != nullptr) {
        BindObject<TWindow>(handle_, nullptr);
        DestroyWindow(handle_);
    }
}

void TWindow::RegisterWindowClass(const char* className, HICON icon) {
    WNDCLASSEXA existing{};
    existing.cbSize = sizeof(existing);
    if (GetClassInfoExA(GetModuleHandleA(nullptr), className, &existing)) return;
    WNDCLASSEXA windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = &TWindow::Dispatch;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.hIcon = icon;
    windowClass.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = className;
    if (RegisterClassExA(&windowClass) == 0) RaiseLastSystemError();
}

void TWindow::CreateTopLevel(const char* className, const std::string& caption, DWORD style, DWORD exStyle,
                             POINT position, SIZE client, HWND owner) {
    // Sizes and a designed position are of the 96-DPI layout; the system's default place is not.
    RECT frame{0, 0, Scaled(client.cx), Scaled(client.cy)};
    AdjustWindowRectEx(&frame, style, FALSE, exStyle);
    const SIZE size{frame.right - frame.left, frame.bottom - frame.top};
    if (position.x != CW_USEDEFAULT) position = InsideWorkArea(POINT{Scaled(position.x), Scaled(position.y)}, size);
    handle_ = CreateWindowExA(exStyle, className, caption.c_str(), style, position.x, position.y, size.cx, size.cy,
                              owner, nullptr, GetModuleHandleA(nullptr), this);
    if (handle_ == nullptr) RaiseLastSystemError();
}

LRESULT TWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(handle_, message, wParam, lParam);
}

LRESULT CALLBACK TWindow::Dispatch(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* self = static_cast<TWindow*>(reinterpret_cast<CREATESTRUCTA*>(lParam)->lpCreateParams);
        self->handle_ = window;
        BindObject(window, self);
    }
    auto* self = BoundObject<TWindow>(window);
    if (self == nullptr) return DefWindowProcA(window, message, wParam, lParam);
    if (message == WM_NCDESTROY) {
        BindObject<TWindow>(window, nullptr);
        self->handle_ = nullptr;
        return DefWindowProcA(window, message, wParam, lParam);
    }
    try {
        return self->HandleMessage(message, wParam, lParam);
    } catch (const std::exception& error) {
        self->ShowException(error);
        return 0;
    }
}

}  // namespace kestrand::ui
