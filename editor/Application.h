// The application object: its title, the message loop, and the request to end the program.
#pragma once

#include <windows.h>

#include <exception>
#include <string>

namespace kestrand::editor {

class TApplication {
public:
    const std::string& Title() const noexcept { return title_; }
    void SetTitle(std::string title) { title_ = std::move(title); }

    // Asks the message loop to end at its next turn; control returns to the caller.
    void Terminate();
    bool Terminated() const noexcept { return terminated_; }

    // Shows the main window unless the end was requested, then runs the loop until it ends.
    int Run(HWND mainWindow);

    // Handles the messages pending now, once, without waiting for more.
    void ProcessMessages();

    // The general error box.
    void ShowException(HWND owner, const std::exception& error) const;

private:
    bool Dispatch(MSG& message);

    std::string title_;
    bool terminated_ = false;
    HWND mainWindow_ = nullptr;
};

}  // namespace kestrand::editor
