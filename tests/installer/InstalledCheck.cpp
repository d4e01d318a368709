// What a user's programs see after the installer ran, printed one fact a line for the installer
// test's driver:
//   installed_check browser           a stand-in NPAPI browser of the Mozilla family: every
//                                     plug-in under Software\MozillaPlugins (HKLM, then HKCU),
//                                     its values, and the DLL named by Path loaded and negotiated
//   installed_check plugtuner PROGRAM [set]  PlugTuner's first start: the ticked rows it shows,
//                                     or the box it shows instead of its window; then Abort, or
//                                     with set, Set as it stands
//   installed_check open PROGRAM      PlugTuner started and left open ("open" once its window
//                                     shows) until the standard input ends; then closed
//   installed_check pages SETUP finish|cancel [OPTION...]  the installer, given the options, as
//                                     a user goes through it: each page's heading, texts, check
//                                     boxes (with the rows their ink takes) and its Next button
//                                     (label, enabled), the progress log, each message box
//                                     (answered Yes or OK; Retry after closing every PlugTuner),
//                                     then Finish (which may start PlugTuner); with cancel, Cancel
//                                     on the first page whose button reads Install
// The exit code is 0 when the program could look; the driver judges what it saw.
#include <windows.h>

#include <commctrl.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "BrowserHost.h"
#include "ControlIds.h"
#include "OwnedHandles.h"
#include "PlugTunerSession.h"

namespace {

using kestrand::editor::testing::ClassOf;
using kestrand::editor::testing::ControlTextOf;
using kestrand::editor::testing::Session;
using Key = kestrand::RegistryKeyHandle;

// The key opened for reading; none when it cannot be opened.
Key OpenKey(HKEY root, const std::string& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return Key();
    return Key(key);
}

std::vector<std::string> SubkeyNames(HKEY key) {
    std::vector<std::string> names;
    char name[256];
    for (DWORD index = 0;; ++index) {
        DWORD length = sizeof name;
        if (RegEnumKeyExA(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        names.emplace_back(name, length);
    }
    return names;
}

std::string StringValue(HKEY key, const char* name) {
    char data[2048];
    DWORD size = sizeof data;
    DWORD type = 0;
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size) != ERROR_SUCCESS ||
        type != REG_SZ) {
        return {};
    }
    return std::string(data, size > 0 && data[size - 1] == '\0' ? size - 1 : size);
}

// Loads the DLL as the browser does and counts the instance functions it filled in.
void LoadPlugin(const std::string& path) {
    try {
        kestrand::standin::BrowserHost host(path);
        const NPError negotiated = host.Negotiate();
        const auto& f = host.pluginFuncs;
        const void* functions[] = {
            reinterpret_cast<const void*>(f.newp),       reinterpret_cast<const void*>(f.destroy),
            reinterpret_cast<const void*>(f.setwindow),  reinterpret_cast<const void*>(f.newstream),
            reinterpret_cast<const void*>(f.writeready), reinterpret_cast<const void*>(f.write)};
        int filled = 0;
        for (const void* function : functions) filled += function != nullptr;
        std::printf("negotiated\t%d\n", negotiated);
        std::printf("instance functions\t%d\n", filled);
        std::printf("shutdown\t%d\n", host.Shutdown());
    } catch (const std::exception& error) {
        std::printf("load failed\t%s\n", error.what());
    }
}

int Browser() {
    const struct {
        HKEY root;
        const char* name;
    } roots[] = {{HKEY_LOCAL_MACHINE, "HKLM"}, {HKEY_CURRENT_USER, "HKCU"}};
    for (const auto& root : roots) {
        const Key plugins = OpenKey(root.root, "Software\\MozillaPlugins");
        if (!plugins.Valid()) continue;
        for (const std::string& id : SubkeyNames(plugins.Get())) {
            const Key plugin = OpenKey(plugins.Get(), id);
            if (!plugin.Valid()) continue;
            std::printf("plugin\t%s\t%s\n", root.name, id.c_str());
            for (const char* value : {"Path", "ProductName", "Vendor", "Description", "Version"}) {
                std::printf("%s\t%s\n", value, StringValue(plugin.Get(), value).c_str());
            }
            LoadPlugin(StringValue(plugin.Get(), "Path"));
        }
    }
    return 0;
}

// Keeps PlugTuner open while the installer runs, as a user may.
int KeepOpen(const std::string& program) {
    kestrand::editor::testing::Session tuner(program);
    const bool shown = Session::WaitFor([&] { return tuner.MainWindow() != nullptr; }, std::chrono::minutes(3));
    std::printf("%s\n", shown ? "open" : "nothing shown");
    std::fflush(stdout);
    char ignored[64];
    DWORD read = 0;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), ignored, sizeof ignored, &read, nullptr) && read > 0) {
    }
    if (HWND main = tuner.MainWindow()) PostMessageA(main, WM_CLOSE, 0, 0);
    std::printf("closed\t%d\n", tuner.WaitForExit(std::chrono::minutes(1)) ? 1 : 0);
    return shown ? 0 : 1;
}

int PlugTunerFirstStart(const std::string& program, bool set) {
    using namespace kestrand::editor;
    testing::Session tuner(program);
    // Its creation handler loads the whole catalogue before the window shows: slow under emulation.
    const bool shown = testing::Session::WaitFor([&] { return tuner.MainWindow() != nullptr || tuner.CurrentBox(); },
                                                 std::chrono::minutes(3));
    if (!shown) {
        std::printf("nothing shown\n");
        return 1;
    }
    if (const auto box = tuner.CurrentBox()) {
        std::printf("box\t%s\n", box->text.c_str());
        tuner.PressOk(*box);
        return 0;
    }
    std::printf("path\t%s\n", tuner.ControlText(ids::kPath).c_str());
    for (const testing::ListRow& row : tuner.TickedRows()) {
        std::printf("ticked\t%s\t%s\n", row.extension.c_str(), row.mimeType.c_str());
    }
    tuner.Click(set ? ids::kSet : ids::kAbort);
    std::printf("ended\t%d\n", tuner.WaitForExit(std::chrono::minutes(1)) ? 1 : 0);
    return 0;
}

// --- the installer's pages ---------------------------------------------------------------------

std::string Narrow(const std::wstring& text) {
    std::string narrow;
    for (wchar_t c : text) narrow += c < 0x80 ? static_cast<char>(c) : '?';
    return narrow;
}

struct ProcessWindows {
    DWORD processId;
    std::vector<HWND> windows;
};

BOOL CALLBACK CollectProcessWindow(HWND window, LPARAM data) {
    auto& found = *reinterpret_cast<ProcessWindows*>(data);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner == found.processId && IsWindowVisible(window)) found.windows.push_back(window);
    return TRUE;
}

BOOL CALLBACK CollectWindow(HWND window, LPARAM data) {
    reinterpret_cast<std::vector<HWND>*>(data)->push_back(window);
    return TRUE;
}

std::vector<HWND> TopWindowsOf(DWORD processId) {
    ProcessWindows found{processId, {}};
    EnumWindows(CollectProcessWindow, reinterpret_cast<LPARAM>(&found));
    return found.windows;
}

std::vector<HWND> ChildrenOf(HWND parent) {
    std::vector<HWND> children;
    EnumChildWindows(parent, CollectWindow, reinterpret_cast<LPARAM>(&children));
    return children;
}

// The page shown inside the installer's window: its one visible child dialog.
HWND PageOf(HWND installer) {
    for (HWND child : ChildrenOf(installer)) {
        if (GetParent(child) == installer && ClassOf(child) == "#32770" && IsWindowVisible(child)) return child;
    }
    return nullptr;
}

class Installer {
public:
    explicit Installer(std::string command) {
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION started{};
        if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                            &started)) {
            throw std::runtime_error("cannot start " + command);
        }
        process_ = kestrand::ProcessHandles(started);
        remote_ = VirtualAllocEx(process_.Process(), nullptr, 65536, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    }
    ~Installer() {
        if (WaitForSingleObject(process_.Process(), 0) == WAIT_TIMEOUT) TerminateProcess(process_.Process(), 99);
    }
    Installer(const Installer&) = delete;
    Installer& operator=(const Installer&) = delete;

    bool Ended() const { return WaitForSingleObject(process_.Process(), 0) == WAIT_OBJECT_0; }
    DWORD ExitCode() const {
        DWORD code = 0;
        GetExitCodeProcess(process_.Process(), &code);
        return code;
    }
    DWORD Id() const { return process_.Id(); }

    // The main window (with its Next button) once it shows a page.
    HWND Window() const {
        for (HWND window : TopWindowsOf(Id())) {
            if (GetDlgItem(window, IDOK) != nullptr && PageOf(window) != nullptr) return window;
        }
        return nullptr;
    }

    // The rows of the progress log, read from the list in the installer's own memory.
    std::vector<std::string> LogLines(HWND list) const {
        std::vector<std::string> lines;
        const int count = static_cast<int>(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
        auto* base = static_cast<char*>(remote_);
        for (int row = 0; row < count; ++row) {
            LVITEMW item{};
            item.iSubItem = 0;
            item.pszText = reinterpret_cast<wchar_t*>(base + 512);
            item.cchTextMax = 8192;
            WriteProcessMemory(process_.Process(), base, &item, sizeof item, nullptr);
            const auto length = SendMessageW(list, LVM_GETITEMTEXTW, row, reinterpret_cast<LPARAM>(base));
            std::wstring text(static_cast<std::size_t>(length), L'\0');
            ReadProcessMemory(process_.Process(), base + 512, text.data(), text.size() * sizeof(wchar_t), nullptr);
            lines.push_back(Narrow(text));
        }
        return lines;
    }

private:
    kestrand::ProcessHandles process_;
    void* remote_ = nullptr;
};

// The rows of a control that its ink (text and box, dark on the page) takes: first, one past the
// last, and the control's height. Ink in the first or the last row is text cut off at the edge.
void PrintInk(HWND control) {
    // Looked at once it has been drawn.
    RedrawWindow(control, nullptr, nullptr, RDW_UPDATENOW);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const kestrand::editor::testing::Picture picture = kestrand::editor::testing::PictureOf(control);
    int first = -1;
    int last = -1;
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            const auto [r, g, b] = picture.At(x, y);
            if (r < 110 && g < 110 && b < 110) {
                if (first < 0) first = y;
                last = y;
                break;
            }
        }
    }
    std::printf("ink\t%d\t%d\t%d\n", first, last + 1, picture.height);
}

void PrintPage(HWND window, HWND page) {
    std::printf("page\t%s\n", ControlTextOf(GetDlgItem(window, 1037)).c_str());
    for (HWND child : ChildrenOf(page)) {
        if (!IsWindowVisible(child)) continue;
        const std::string kind = ClassOf(child);
        const std::string text = ControlTextOf(child);
        const LONG style = GetWindowLongA(child, GWL_STYLE);
        if (kind == "Static" && !text.empty()) {
            std::printf("text\t%s\n", text.c_str());
        } else if (kind == "Button" &&
                   ((style & BS_TYPEMASK) == BS_CHECKBOX || (style & BS_TYPEMASK) == BS_AUTOCHECKBOX)) {
            std::printf("checkbox\t%s\t%d\n", text.c_str(),
                        SendMessageW(child, BM_GETCHECK, 0, 0) == BST_CHECKED ? 1 : 0);
            PrintInk(child);
        }
    }
    std::printf("button\t%s\t%s\n", ControlTextOf(GetDlgItem(window, IDOK)).c_str(),
                IsWindowEnabled(GetDlgItem(window, IDOK)) ? "enabled" : "disabled");
    std::fflush(stdout);
}

// A message box of the installer's: a top-level window with Yes, OK or Retry other than its main
// window (which, between two pages, shows no page).
HWND BoxOf(const Installer& installer, HWND main) {
    for (HWND top : TopWindowsOf(installer.Id())) {
        if (main != nullptr && top != main &&
            (GetDlgItem(top, IDYES) != nullptr || GetDlgItem(top, IDOK) != nullptr ||
             GetDlgItem(top, IDRETRY) != nullptr)) {
            return top;
        }
    }
    return nullptr;
}

// Its text, then the button a user takes to go on: Yes to a question; Retry once every PlugTuner
// is closed, as the box asks; else OK.
void AnswerBox(HWND box) {
    std::printf("box\t%s\n", ControlTextOf(GetDlgItem(box, 0xFFFF)).c_str());
    std::fflush(stdout);
    HWND answer = GetDlgItem(box, IDYES);
    if (answer == nullptr && (answer = GetDlgItem(box, IDRETRY)) != nullptr) {
        for (HWND tuner; (tuner = FindWindowA("TfrmAdapt", nullptr)) != nullptr;) {
            PostMessageA(tuner, WM_CLOSE, 0, 0);
            Session::WaitFor([&] { return !IsWindow(tuner); }, std::chrono::minutes(1));
        }
        std::printf("closed plugtuner\n");
    }
    PostMessageA(answer ? answer : GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
}

int Pages(const std::string& command, bool cancel) {
    Installer installer(command);
    HWND last = nullptr;
    HWND window = nullptr;
    const auto pageTimeout = std::chrono::minutes(3);
    for (;;) {
        HWND page = nullptr;
        HWND box = nullptr;
        const bool next = Session::WaitFor(
            [&] {
                if (window == nullptr) window = installer.Window();
                page = window ? PageOf(window) : nullptr;
                box = BoxOf(installer, window);
                return installer.Ended() || box != nullptr || (page != nullptr && page != last);
            },
            pageTimeout);
        if (!next) {
            std::printf("stuck\n");
            return 1;
        }
        if (installer.Ended()) break;
        if (box) {
            AnswerBox(box);
            Session::WaitFor([&] { return !IsWindow(box); }, pageTimeout);
            continue;
        }
        last = page;
        if (HWND log = GetDlgItem(page, 1016)) {
            // The progress page: Next is enabled once the installation has run, Cancel alone once
            // it has been aborted (the heading then says so).
            const auto done = [&] {
                return IsWindowEnabled(GetDlgItem(window, IDOK)) || BoxOf(installer, window) != nullptr ||
                       (IsWindowEnabled(GetDlgItem(window, IDCANCEL)) &&
                        ControlTextOf(GetDlgItem(window, 1037)).find("Abort") != std::string::npos);
            };
            Session::WaitFor(done, pageTimeout);
            if (HWND failure = BoxOf(installer, window)) {
                AnswerBox(failure);
                Session::WaitFor([&] { return !IsWindow(failure) && done(); }, pageTimeout);
            }
            PrintPage(window, page);
            for (const std::string& line : installer.LogLines(log)) std::printf("log\t%s\n", line.c_str());
        } else {
            PrintPage(window, page);
        }
        const bool goOn = IsWindowEnabled(GetDlgItem(window, IDOK)) &&
                          !(cancel && ControlTextOf(GetDlgItem(window, IDOK)).find("Install") != std::string::npos);
        PostMessageA(GetDlgItem(window, goOn ? IDOK : IDCANCEL), BM_CLICK, 0, 0);
    }
    std::printf("exit\t%lu\n", installer.ExitCode());
    if (!cancel && installer.ExitCode() == 0) {
        // A ticked box on the finish page starts PlugTuner.
        HWND tuner = nullptr;
        Session::WaitFor([&] { return (tuner = FindWindowA("TfrmAdapt", nullptr)) != nullptr; }, pageTimeout);
        std::printf("plugtuner started\t%d\n", tuner != nullptr ? 1 : 0);
        if (tuner) PostMessageA(tuner, WM_CLOSE, 0, 0);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.size() == 1 && arguments[0] == "browser") return Browser();
    if (arguments.size() == 2 && arguments[0] == "open") return KeepOpen(arguments[1]);
    if (arguments.size() >= 2 && arguments[0] == "plugtuner") {
        return PlugTunerFirstStart(arguments[1], arguments.size() == 3 && arguments[2] == "set");
    }
    if (arguments.size() >= 3 && arguments[0] == "pages" && (arguments[2] == "finish" || arguments[2] == "cancel")) {
        std::string command = "\"" + arguments[1] + "\"";
        for (std::size_t option = 3; option < arguments.size(); ++option) command += " " + arguments[option];
        return Pages(command, arguments[2] == "cancel");
    }
    std::fprintf(stderr,
                 "usage: installed_check browser | plugtuner PROGRAM [set] | open PROGRAM | pages SETUP finish|cancel "
                 "[OPTION...]\n");
    return 2;
}
