// Plays the download manager for the plug-in's tests. Every record line goes to the file
// "<this program's path>.record".
//   without arguments: owns a top-level window of class "TfrmKSMain" until it gets WM_CLOSE and
//     records each message 1038 with its parameters and the "Parameter" text it then reads;
//   with arguments: records its command line and each argument as Windows splits them, then
//     "ended", and ends.
#include <windows.h>

#include <shellapi.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "OwnedHandles.h"
#include "RecordText.h"

namespace {

using kestrand::standin::Quoted;

constexpr UINT kHandOffMessage = 1038;
constexpr char kConsoleKey[] = "Software\\Brannwick\\Kestrand\\Console";

std::string RecordPath() {
    std::vector<char> path(MAX_PATH * 4);
    const DWORD length = GetModuleFileNameA(nullptr, path.data(), static_cast<DWORD>(path.size()));
    return std::string(path.data(), length) + ".record";
}

struct CloseFile {
    void operator()(FILE* file) const { std::fclose(file); }
};

void Record(const std::string& line) {
    const std::unique_ptr<FILE, CloseFile> file(std::fopen(RecordPath().c_str(), "ab"));
    if (file) {
        std::fprintf(file.get(), "%s\n", line.c_str());
    }
}

std::string Narrow(const wchar_t* text) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(size > 0 ? size - 1 : 0, '\0');
    if (size > 1) {
        WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    }
    return out;
}

// The raw bytes of "Parameter", exactly as stored (no terminating zero is added or cut).
std::string ReadHandOffText(bool& found) {
    found = false;
    HKEY opened = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kConsoleKey, 0, KEY_QUERY_VALUE, &opened) != ERROR_SUCCESS) {
        return {};
    }
    const kestrand::RegistryKeyHandle key(opened);
    DWORD size = 0;
    std::string bytes;
    if (RegQueryValueExA(key.Get(), "Parameter", nullptr, nullptr, nullptr, &size) == ERROR_SUCCESS) {
        bytes.resize(size);
        if (RegQueryValueExA(key.Get(), "Parameter", nullptr, nullptr, reinterpret_cast<BYTE*>(bytes.data()), &size) ==
            ERROR_SUCCESS) {
            bytes.resize(size);
            found = true;
        }
    }
    return found ? bytes : std::string();
}

LRESULT CALLBACK ManagerWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kHandOffMessage) {
        bool found = false;
        const std::string text = ReadHandOffText(found);
        Record("message " + std::to_string(message) + " wParam " + std::to_string(wParam) + " lParam " +
               std::to_string(lParam) + " Parameter " +
               (found ? Quoted(text) + " (" + std::to_string(text.size()) + " bytes)" : "missing"));
        return 0;
    }
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

int RunManagerWindow() {
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = ManagerWindowProc;
    windowClass.hInstance = GetModuleHandleA(nullptr);
    windowClass.lpszClassName = "TfrmKSMain";
    if (!RegisterClassA(&windowClass)) {
        Record("error: cannot register the window class");
        return 1;
    }
    HWND window = CreateWindowExA(0, "TfrmKSMain", "Download manager stand-in", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                                  nullptr, nullptr, windowClass.hInstance, nullptr);
    if (window == nullptr) {
        Record("error: cannot create the window");
        return 1;
    }
    Record("running");
    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    Record("stopped");
    return 0;
}

void RecordStart() {
    const wchar_t* commandLine = GetCommandLineW();
    Record("started " + Quoted(Narrow(commandLine)));
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(commandLine, &count);
    const kestrand::LocalMemory owned(arguments);
    if (arguments == nullptr) {
        Record("error: the command line cannot be split");
        return;
    }
    for (int i = 0; i < count; ++i) {
        Record("argument " + std::to_string(i) + " " + Quoted(Narrow(arguments[i])));
    }
    Record("ended");
}

}  // namespace

int main(int argc, char** /*argv*/) {
    if (argc > 1) {
        RecordStart();
        return 0;
    }
    return RunManagerWindow();
}
