// The open-file dialog of the system, in its explorer style with the places bar.
#pragma once

#include <windows.h>

#include <string>

#include "OwnedHandles.h"

namespace kestrand::ui {

class TOpenFileDialog {
public:
    std::string fileName;
    std::string filterLabel;
    std::string filterPattern;
    std::string defaultExtension;  // without a dot

    // True when the user chose an existing file; fileName then holds its full path.
    bool Execute(HWND owner);

private:
    // The dialog's library, loaded on first use: linked, it would load at every start of the
    // program, with the shell libraries it needs.
    ModuleHandle library_;
};

}  // namespace kestrand::ui
