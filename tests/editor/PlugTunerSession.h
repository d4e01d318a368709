// Drives PlugTuner as a user does: starts the real program from a folder of its own, finds its
// windows and message boxes, reads and operates its list, presses its buttons and keys.
#pragma once

#include <windows.h>

#include <commctrl.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "FileBytes.h"
#include "OwnedHandles.h"

namespace kestrand::editor::testing {

namespace fs = std::filesystem;

// The folder a test program was started from holds PlugTuner.exe, mime.ini and the fixtures
// (copied there by the build).
fs::path TestProgramFolder();

// A scratch folder with a copy of the program and, unless told otherwise, of the shipped catalogue.
class ProgramFolder {
public:
    explicit ProgramFolder(const std::string& name, bool withCatalogue = true);
    ~ProgramFolder();
    const fs::path& Path() const { return path_; }
    fs::path Program() const { return path_ / "PlugTuner.exe"; }
    void WriteCatalogue(const std::string& text) const;
    // A copy of a file from the test program's folder, here.
    fs::path Copy(const std::string& fileName, const std::string& as = {}) const;

private:
    fs::path path_;
};

// Keeps the remembered path's registry key as it was before the test.
class RegistryGuard {
public:
    RegistryGuard();
    ~RegistryGuard();
    static std::optional<std::string> PluginValue();
    static bool KeyExists();
    static void SetPluginValue(const std::string& path);
    static void DeleteKey();

private:
    bool existed_;
    std::optional<std::string> value_;
};

struct BoxContent {
    HWND window;
    std::string caption;
    std::string text;
    bool warningIcon;
    bool stopIcon;
    int buttons;
};

struct ListRow {
    std::string extension;  // column 0 as shown
    std::string mimeType;   // column 1 as shown
    bool ticked;
    bool operator==(const ListRow&) const = default;
};

class Session {
public:
    explicit Session(const fs::path& program);
    ~Session();  // ends the program if it still runs

    // Waits until the condition holds; false after the timeout.
    static bool WaitFor(const std::function<bool()>& condition,
                        std::chrono::milliseconds timeout = std::chrono::seconds(30));

    // The visible top-level window of the program with this class (or null).
    HWND FindWindowOfClass(const char* className) const;
    HWND MainWindow() const { return FindWindowOfClass("TfrmAdapt"); }
    HWND WaitForMainWindow();
    // The next message box the program shows; fails the test if none comes.
    BoxContent WaitForBox();
    std::optional<BoxContent> CurrentBox() const;
    void PressOk(const BoxContent& box) const;
    // True when the program ends within the timeout; its exit code in `exitCode`.
    bool WaitForExit(std::chrono::milliseconds timeout = std::chrono::seconds(30));

    HWND Control(int id) const;
    std::string ControlText(int id) const;
    bool ControlEnabled(int id) const;
    void Click(int id) const;  // a click of a button of the main window
    void ClickIn(HWND window, int id) const;
    void TypeText(HWND edit, const std::string& text) const;
    void PressKey(HWND window, WPARAM key) const;

    // The list, read from the program's memory.
    std::vector<ListRow> Rows() const;
    std::size_t RowCount() const;
    bool RowTicked(int row) const;
    std::vector<bool> Ticks() const;
    // The ticked rows only: quicker than reading every row's texts.
    std::vector<ListRow> TickedRows() const;
    int RowIndex(const std::string& extension, const std::string& mimeType) const;
    void FocusAndSelectRow(int row) const;
    // A part of a row (LVIR_BOUNDS, LVIR_ICON, LVIR_LABEL) in the list's client pixels.
    RECT ItemRect(int row, int part = LVIR_BOUNDS) const;
    void SelectRows(const std::vector<int>& rows) const;
    void RightClickList() const;

    // Real input, as a user's mouse and keyboard give it: the events go through the system's input
    // queue to whatever window is under the pointer or has the focus.
    void ClickButton(int id) const;     // a button (or any control) of the main window, in its middle
    void ClickCheckBox(int row) const;  // the row's check box
    void ClickRowText(int row, int column) const;
    void DoubleClickRow(int row) const;  // in the text of column 0
    void TypeKey(WORD key) const;        // to the window with the focus
    void TypeChord(WORD modifier, WORD key) const;  // the key with a modifier held (VK_CONTROL...)
    // Each character as the keyboard gives it, into the field with the focus.
    void TypeCharacters(const std::string& text) const;
    HWND FocusedWindow() const;
    int FocusedRow() const;
    std::vector<int> SelectedRows() const;
    std::size_t SelectedCount() const;

    DWORD ProcessId() const { return process_.Id(); }

private:
    std::string RemoteItemText(int row, int column) const;
    void SetRemoteItemState(int row, UINT state, UINT mask) const;
    // A point of the list's client area, in its own pixels, clicked `clicks` times.
    void ClickList(POINT point, int clicks) const;

    ProcessHandles process_;
    void* remote_ = nullptr;  // a page in the program's memory for list messages
};

// A control's text, asked of the control itself (also across processes).
std::string ControlTextOf(HWND control);
// A window's class name.
std::string ClassOf(HWND window);

// A picture of a window's place on the screen, frame included: 24-bit rows, bottom first.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> bits;
    // Red, green, blue of a pixel counted from the top left.
    std::array<std::uint8_t, 3> At(int x, int y) const;
};
Picture PictureOf(HWND window);
// Saves it as a 24-bit BMP file.
void SaveWindowPicture(HWND window, const fs::path& file);

// The plug-in's two declared lists, read and written through the resource engine (as another
// program, restool for one, changes them).
struct Declaration {
    std::string fileExtents;
    std::string mimeTypes;
};
Declaration ReadDeclaration(const fs::path& plugin);
void WriteDeclaration(const fs::path& plugin, const Declaration& declaration);
// A file's bytes, read as the product reads files.
using kestrand::test::FileBytes;

}  // namespace kestrand::editor::testing
