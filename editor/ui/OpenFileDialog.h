// The open-file dialog of the system, in its explorer style with the places bar.
#pragma once

#include <windows.h>

#include <string>

namespace kestrand::ui {

class TOpenFileDialog {
public:
    std::string fileName;
    std::string filterLabel;
    std::string filterPattern;
    std::string defaultExtension;  // without a dot

    // True when the user chose an existing file; fileName then holds its full path.
    bool Execute(HWND owner);
};

}  // namespace kestrand::ui
