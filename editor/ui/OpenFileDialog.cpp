#include "OpenFileDialog.h"

#include <commdlg.h>

#include <string>
#include <vector>

#include "Errors.h"

namespace kestrand::ui {

namespace {

// The address of a function of `library`, as the type of its declaration.
template <typename Function>
Function* LibraryFunction(HMODULE library, const char* name) {
    const FARPROC address = GetProcAddress(library, name);
    if (address == nullptr) throw SystemError(GetLastError(), std::string("comdlg32.dll lacks ") + name);
    return reinterpret_cast<Function*>(reinterpret_cast<void*>(address));
}

}  // namespace

bool TOpenFileDialog::Execute(HWND owner) {
    if (!library_.Valid()) {
        library_ = ModuleHandle(LoadLibraryA("comdlg32.dll"));
        if (!library_.Valid()) throw SystemError(GetLastError(), "comdlg32.dll cannot be loaded");
    }
    auto* getOpenFileName = LibraryFunction<decltype(GetOpenFileNameA)>(library_.Get(), "GetOpenFileNameA");
    auto* extendedError = LibraryFunction<decltype(CommDlgExtendedError)>(library_.Get(), "CommDlgExtendedError");
    std::string filter = filterLabel + '\0' + filterPattern + '\0' + '\0';
    std::vector<char> buffer(32768, '\0');
    fileName.copy(buffer.data(), buffer.size() - 1);
    // A folder of its own so that a chosen path opens the dialog beside that file.
    std::string folder;
    if (const auto slash = fileName.find_last_of('\\'); slash != std::string::npos) folder = fileName.substr(0, slash);

    OPENFILENAMEA dialog{};
    dialog.lStructSize = sizeof(dialog);  // the full structure: the places bar is shown
    dialog.hwndOwner = owner;
    dialog.lpstrFilter = filter.c_str();
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = buffer.data();
    dialog.nMaxFile = static_cast<DWORD>(buffer.size());
    dialog.lpstrInitialDir = folder.empty() ? nullptr : folder.c_str();
    dialog.lpstrDefExt = defaultExtension.empty() ? nullptr : defaultExtension.c_str();
    dialog.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_ENABLESIZING;
    if (!getOpenFileName(&dialog)) {
        if (const DWORD code = extendedError(); code != 0)
            throw Error("The open-file dialog failed (code " + std::to_string(code) + ").");
        return false;
    }
    fileName = buffer.data();
    return true;
}

}  // namespace kestrand::ui
