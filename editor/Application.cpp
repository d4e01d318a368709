#include "Application.h"

#include "MessageBoxes.h"

namespace kestrand::editor {

void TApplication::Terminate() {
    terminated_ = true;
    PostQuitMessage(0);
}

bool TApplication::Dispatch(MSG& message) {
    if (message.message == WM_QUIT) {
        terminated_ = true;
        return false;
    }
    if (mainWindow_ == nullptr || !IsDialogMessageA(mainWindow_, &message)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    return true;
}

int TApplication::Run(HWND mainWindow) {
    mainWindow_ = mainWindow;
    if (!terminated_) {
        ShowWindow(mainWindow, SW_SHOWNORMAL);
        UpdateWindow(mainWindow);
    }
    MSG message;
    while (!terminated_) {
        const BOOL got = GetMessageA(&message, nullptr, 0, 0);
        if (got == -1) break;
        if (got == 0) {
            terminated_ = true;
            break;
        }
        Dispatch(message);
    }
    mainWindow_ = nullptr;
    return 0;
}

void TApplication::ProcessMessages() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            // The loop must still see the request.
            PostQuitMessage(static_cast<int>(message.wParam));
            terminated_ = true;
            return;
        }
        Dispatch(message);
    }
}

void TApplication::ShowException(HWND owner, const std::exception& error) const {
    ui::ShowErrorBox(owner, title_, error.what());
}

}  // namespace kestrand::editor
