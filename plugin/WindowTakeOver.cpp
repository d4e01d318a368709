#include "WindowTakeOver.h"

#include "StatusWindow.h"

namespace kestrand::plugin {

void TakeOverWindow(InstanceData& record, HWND window) {
    // The property comes first: the procedure must find the record from its first message on.
    if (!SetPropA(window, kInstanceProperty, &record)) {
        return;
    }
    SetLastError(ERROR_SUCCESS);
    const LONG_PTR previous = SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&StatusWindowProc));
    if (previous == 0 && GetLastError() != ERROR_SUCCESS) {
        // Not ours to replace (another process's window, or gone): leave it alone entirely.
        RemovePropA(window, kInstanceProperty);
        return;
    }
    record.previousWndProc = reinterpret_cast<WNDPROC>(previous);
    record.hwnd = window;
    RepaintWindow(window);
}

void GiveBackWindow(InstanceData& record) {
    if (record.hwnd != nullptr) {
        // A null procedure would leave the window without any; it is never put back.
        if (record.previousWndProc != nullptr) {
            SetWindowLongPtrA(record.hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(record.previousWndProc));
        }
        RemovePropA(record.hwnd, kInstanceProperty);
    }
    record.hwnd = nullptr;
    record.previousWndProc = nullptr;
}

void RepaintWindow(HWND window) {
    InvalidateRect(window, nullptr, TRUE);
    UpdateWindow(window);
}

}  // namespace kestrand::plugin
