#include "PlugTunerSession.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "ControlIds.h"
#include "OwnedHandles.h"
#include "PluginFile.h"
#include "ResourceModule.h"
#include "ResourceVersion.h"

namespace kestrand::editor::testing {

namespace {

constexpr const char* kRegistryKey = "Software\\Brannwick\\Kestrand\\Console";

std::string WindowText(HWND window) {
    char buffer[4096] = {};
    GetWindowTextA(window, buffer, sizeof buffer);
    return buffer;
}

struct WindowSearch {
    DWORD process;
    std::string className;
    HWND found = nullptr;
};

BOOL CALLBACK MatchWindow(HWND window, LPARAM data) {
    auto* search = reinterpret_cast<WindowSearch*>(data);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process == search->process && IsWindowVisible(window) && ClassOf(window) == search->className) {
        search->found = window;
        return FALSE;
    }
    return TRUE;
}

// The console key, created when missing, open for writing; none when it cannot be.
RegistryKeyHandle CreateConsoleKey() {
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kRegistryKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return {};
    return RegistryKeyHandle(key);
}

}  // namespace

fs::path TestProgramFolder() {
    char buffer[MAX_PATH] = {};
    GetModuleFileNameA(nullptr, buffer, MAX_PATH);
    return fs::path(buffer).parent_path();
}

ProgramFolder::ProgramFolder(const std::string& name, bool withCatalogue) {
    path_ = fs::temp_directory_path() / ("plugtuner-" + name + "-" + std::to_string(GetCurrentProcessId()));
    fs::remove_all(path_);
    fs::create_directories(path_);
    fs::copy_file(TestProgramFolder() / "PlugTuner.exe", Program());
    if (withCatalogue) fs::copy_file(TestProgramFolder() / "mime.ini", path_ / "mime.ini");
}

ProgramFolder::~ProgramFolder() {
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(path_, ignored))
        SetFileAttributesA(entry.path().string().c_str(), FILE_ATTRIBUTE_NORMAL);
    fs::remove_all(path_, ignored);
}

void ProgramFolder::WriteCatalogue(const std::string& text) const {
    std::ofstream(path_ / "mime.ini", std::ios::binary) << text;
}

fs::path ProgramFolder::Copy(const std::string& fileName, const std::string& as) const {
    const fs::path target = path_ / (as.empty() ? fileName : as);
    fs::copy_file(TestProgramFolder() / fileName, target, fs::copy_options::overwrite_existing);
    return target;
}

RegistryGuard::RegistryGuard() : existed_(KeyExists()), value_(PluginValue()) {}

RegistryGuard::~RegistryGuard() {
    if (!existed_) {
        DeleteKey();
        return;
    }
    const RegistryKeyHandle key = CreateConsoleKey();
    if (!key.Valid()) return;
    if (value_) {
        RegSetValueExA(key.Get(), "Plug-In", 0, REG_SZ, reinterpret_cast<const BYTE*>(value_->c_str()),
                       static_cast<DWORD>(value_->size() + 1));
    } else {
        RegDeleteValueA(key.Get(), "Plug-In");
    }
}

bool RegistryGuard::KeyExists() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kRegistryKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    const RegistryKeyHandle opened(key);
    return true;
}

std::optional<std::string> RegistryGuard::PluginValue() {
    char buffer[4096] = {};
    DWORD size = sizeof buffer - 1;
    if (RegGetValueA(HKEY_CURRENT_USER, kRegistryKey, "Plug-In", RRF_RT_REG_SZ, nullptr, buffer, &size) !=
        ERROR_SUCCESS)
        return std::nullopt;
    return std::string(buffer);
}

void RegistryGuard::SetPluginValue(const std::string& path) {
    const RegistryKeyHandle key = CreateConsoleKey();
    ASSERT_TRUE(key.Valid()) << "cannot create " << kRegistryKey;
    RegSetValueExA(key.Get(), "Plug-In", 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                   static_cast<DWORD>(path.size() + 1));
}

void RegistryGuard::DeleteKey() { RegDeleteKeyA(HKEY_CURRENT_USER, kRegistryKey); }

Session::Session(const fs::path& program) {
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    std::string commandLine = "\"" + program.string() + "\"";
    const std::string folder = program.parent_path().string();
    PROCESS_INFORMATION started{};
    // Under load, Wine has failed a start with an internal error, and nothing else; only that
    // error is tried again, and each retry is said on the error output.
    DWORD error = ERROR_SUCCESS;
    for (int attempt = 1; attempt <= 3; ++attempt) {
        if (CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, folder.c_str(), &startup,
                           &started)) {
            error = ERROR_SUCCESS;
            break;
        }
        error = GetLastError();
        if (error != ERROR_INTERNAL_ERROR) break;
        std::fprintf(stderr, "PlugTuner's start failed with an internal error (attempt %d)\n", attempt);
    }
    if (error != ERROR_SUCCESS) {
        ADD_FAILURE() << "PlugTuner could not be started: " << error;
        return;
    }
    process_ = ProcessHandles(started);
    remote_ = VirtualAllocEx(process_.Process(), nullptr, 65536, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
}

Session::~Session() {
    if (!process_.Valid()) return;
    if (WaitForSingleObject(process_.Process(), 0) == WAIT_TIMEOUT) {
        TerminateProcess(process_.Process(), 99);
        WaitForSingleObject(process_.Process(), 10000);
    }
}

bool Session::WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

HWND Session::FindWindowOfClass(const char* className) const {
    WindowSearch search{process_.Id(), className};
    EnumWindows(&MatchWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND Session::WaitForMainWindow() {
    HWND main = nullptr;
    EXPECT_TRUE(WaitFor([&] { return (main = MainWindow()) != nullptr; })) << "the main window did not appear";
    return main;
}

std::optional<BoxContent> Session::CurrentBox() const {
    HWND box = FindWindowOfClass("#32770");
    if (box == nullptr) return std::nullopt;
    BoxContent content{box, WindowText(box), "", false, false, 0};
    const Picture picture = PictureOf(box);
    RECT boxFrame;
    GetWindowRect(box, &boxFrame);
    for (HWND child = GetWindow(box, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        const std::string kind = ClassOf(child);
        if (_stricmp(kind.c_str(), "Button") == 0) {
            ++content.buttons;
        } else if (_stricmp(kind.c_str(), "Static") == 0) {
            const auto style = GetWindowLongPtrA(child, GWL_STYLE);
            if ((style & SS_TYPEMASK) == SS_ICON) {
                // The system's pictures: the warning sign is yellow to orange, the stop sign red.
                RECT place;
                GetWindowRect(child, &place);
                int yellow = 0;
                int red = 0;
                for (int y = place.top; y < place.bottom; ++y) {
                    for (int x = place.left; x < place.right; ++x) {
                        const auto [r, g, b] = picture.At(x - boxFrame.left, y - boxFrame.top);
                        if (r > 200 && g >= 80 && b < 90) ++yellow;
                        if (r > 150 && g < 80 && b < 80) ++red;
                    }
                }
                content.warningIcon = yellow > 40 && yellow > red;
                content.stopIcon = red > 40 && red > yellow;
            } else if (ControlTextOf(child).size() > content.text.size()) {
                content.text = ControlTextOf(child);
            }
        }
    }
    return content;
}

BoxContent Session::WaitForBox() {
    std::optional<BoxContent> box;
    if (!WaitFor([&] { return (box = CurrentBox()).has_value(); })) {
        ADD_FAILURE() << "no message box appeared";
        return BoxContent{};
    }
    // Looked at once it has been drawn.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    return CurrentBox().value_or(*box);
}

void Session::PressOk(const BoxContent& box) const {
    PostMessageA(box.window, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    WaitFor([&] { return !IsWindow(box.window) || !IsWindowVisible(box.window); }, std::chrono::seconds(10));
}

bool Session::WaitForExit(std::chrono::milliseconds timeout) {
    return WaitForSingleObject(process_.Process(), static_cast<DWORD>(timeout.count())) == WAIT_OBJECT_0;
}

HWND Session::Control(int id) const { return GetDlgItem(MainWindow(), id); }

std::string ClassOf(HWND window) {
    char buffer[256] = {};
    GetClassNameA(window, buffer, sizeof buffer);
    return buffer;
}

std::string ControlTextOf(HWND control) {
    char buffer[4096] = {};
    SendMessageA(control, WM_GETTEXT, sizeof buffer, reinterpret_cast<LPARAM>(buffer));
    return buffer;
}

std::string Session::ControlText(int id) const { return ControlTextOf(Control(id)); }
bool Session::ControlEnabled(int id) const { return IsWindowEnabled(Control(id)) != FALSE; }
void Session::Click(int id) const { ClickIn(MainWindow(), id); }

void Session::ClickIn(HWND window, int id) const {
    // A button's own click: the program gets BN_CLICKED as from the mouse.
    PostMessageA(GetDlgItem(window, id), BM_CLICK, 0, 0);
}

void Session::TypeText(HWND edit, const std::string& text) const {
    for (char c : text) PostMessageA(edit, WM_CHAR, static_cast<unsigned char>(c), 1);
}

void Session::PressKey(HWND window, WPARAM key) const {
    PostMessageA(window, WM_KEYDOWN, key, 1);
    PostMessageA(window, WM_KEYUP, key, 0xC0000001);
}

std::string Session::RemoteItemText(int row, int column) const {
    auto* base = static_cast<char*>(remote_);
    LVITEMA item{};
    item.iSubItem = column;
    item.pszText = base + 1024;
    item.cchTextMax = 4096;
    WriteProcessMemory(process_.Process(), base, &item, sizeof item, nullptr);
    SendMessageA(Control(ids::kList), LVM_GETITEMTEXTA, row, reinterpret_cast<LPARAM>(base));
    char text[4096] = {};
    ReadProcessMemory(process_.Process(), base + 1024, text, sizeof text - 1, nullptr);
    return text;
}

void Session::SetRemoteItemState(int row, UINT state, UINT mask) const {
    LVITEMA item{};
    item.state = state;
    item.stateMask = mask;
    WriteProcessMemory(process_.Process(), remote_, &item, sizeof item, nullptr);
    SendMessageA(Control(ids::kList), LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(remote_));
}

RECT Session::ItemRect(int row, int part) const {
    RECT rect{part, 0, 0, 0};
    WriteProcessMemory(process_.Process(), remote_, &rect, sizeof rect, nullptr);
    SendMessageA(Control(ids::kList), LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(remote_));
    ReadProcessMemory(process_.Process(), remote_, &rect, sizeof rect, nullptr);
    return rect;
}

std::size_t Session::RowCount() const {
    return static_cast<std::size_t>(SendMessageA(Control(ids::kList), LVM_GETITEMCOUNT, 0, 0));
}

bool Session::RowTicked(int row) const {
    const auto state = SendMessageA(Control(ids::kList), LVM_GETITEMSTATE, row, LVIS_STATEIMAGEMASK);
    return (state & LVIS_STATEIMAGEMASK) == INDEXTOSTATEIMAGEMASK(2);
}

std::vector<bool> Session::Ticks() const {
    std::vector<bool> ticks;
    const int count = static_cast<int>(RowCount());
    for (int row = 0; row < count; ++row) ticks.push_back(RowTicked(row));
    return ticks;
}

std::vector<ListRow> Session::TickedRows() const {
    std::vector<ListRow> rows;
    const auto ticks = Ticks();
    for (std::size_t row = 0; row < ticks.size(); ++row) {
        if (ticks[row])
            rows.push_back({RemoteItemText(static_cast<int>(row), 0), RemoteItemText(static_cast<int>(row), 1), true});
    }
    return rows;
}

std::vector<ListRow> Session::Rows() const {
    HWND list = Control(ids::kList);
    const int count = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
    std::vector<ListRow> rows;
    for (int row = 0; row < count; ++row) {
        const auto state = SendMessageA(list, LVM_GETITEMSTATE, row, LVIS_STATEIMAGEMASK);
        rows.push_back({RemoteItemText(row, 0), RemoteItemText(row, 1),
                        (state & LVIS_STATEIMAGEMASK) == INDEXTOSTATEIMAGEMASK(2)});
    }
    return rows;
}

int Session::RowIndex(const std::string& extension, const std::string& mimeType) const {
    // The list's own search finds the rows whose column 0 is the extension.
    auto* base = static_cast<char*>(remote_);
    LVFINDINFOA find{};
    find.flags = LVFI_STRING;
    find.psz = base + 1024;
    WriteProcessMemory(process_.Process(), base, &find, sizeof find, nullptr);
    WriteProcessMemory(process_.Process(), base + 1024, extension.c_str(), extension.size() + 1, nullptr);
    int row = -1;
    for (;;) {
        row = static_cast<int>(
            SendMessageA(Control(ids::kList), LVM_FINDITEMA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(base)));
        if (row < 0) return -1;
        if (RemoteItemText(row, 0) == extension && RemoteItemText(row, 1) == mimeType) return row;
        WriteProcessMemory(process_.Process(), base, &find, sizeof find, nullptr);
        WriteProcessMemory(process_.Process(), base + 1024, extension.c_str(), extension.size() + 1, nullptr);
    }
}

void Session::FocusAndSelectRow(int row) const { SelectRows({row}); }

void Session::SelectRows(const std::vector<int>& rows) const {
    SetForegroundWindow(MainWindow());
    SendMessageA(Control(ids::kList), WM_SETFOCUS, 0, 0);
    SetRemoteItemState(-1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    for (int row : rows) SetRemoteItemState(row, LVIS_SELECTED, LVIS_SELECTED);
    if (!rows.empty()) SetRemoteItemState(rows.back(), LVIS_FOCUSED, LVIS_FOCUSED);
}

namespace {

void SendMouse(DWORD flags) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    SendInput(1, &input, sizeof input);
}

// Moves the pointer to a screen point, the way a mouse does.
void MovePointer(POINT screen) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dx = static_cast<LONG>((screen.x * 65536LL + 65535) / GetSystemMetrics(SM_CXSCREEN));
    input.mi.dy = static_cast<LONG>((screen.y * 65536LL + 65535) / GetSystemMetrics(SM_CYSCREEN));
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    SendInput(1, &input, sizeof input);
}

void ClickScreen(HWND top, POINT screen, int clicks) {
    SetForegroundWindow(top);
    MovePointer(screen);
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (int click = 0; click < clicks; ++click) {
        SendMouse(MOUSEEVENTF_LEFTDOWN);
        SendMouse(MOUSEEVENTF_LEFTUP);
    }
    // The program has handled the clicks once it answers again.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    DWORD_PTR ignored = 0;
    SendMessageTimeoutA(top, WM_NULL, 0, 0, SMTO_NORMAL, 10000, &ignored);
}

}  // namespace

void Session::ClickButton(int id) const {
    RECT place;
    GetWindowRect(Control(id), &place);
    ClickScreen(MainWindow(), POINT{(place.left + place.right) / 2, (place.top + place.bottom) / 2}, 1);
}

void Session::ClickList(POINT point, int clicks) const {
    HWND list = Control(ids::kList);
    ClientToScreen(list, &point);
    ClickScreen(MainWindow(), point, clicks);
}

void Session::ClickCheckBox(int row) const {
    SendMessageA(Control(ids::kList), LVM_ENSUREVISIBLE, row, FALSE);
    const RECT bounds = ItemRect(row, LVIR_BOUNDS);
    const RECT icon = ItemRect(row, LVIR_ICON);
    ClickList(POINT{(bounds.left + icon.left) / 2, (bounds.top + bounds.bottom) / 2}, 1);
}

void Session::ClickRowText(int row, int column) const {
    HWND list = Control(ids::kList);
    SendMessageA(list, LVM_ENSUREVISIBLE, row, FALSE);
    const RECT bounds = ItemRect(row, LVIR_BOUNDS);
    const int column0 = static_cast<int>(SendMessageA(list, LVM_GETCOLUMNWIDTH, 0, 0));
    const int x = column == 0 ? bounds.left + column0 / 2 : bounds.left + column0 + 40;
    ClickList(POINT{x, (bounds.top + bounds.bottom) / 2}, 1);
}

void Session::DoubleClickRow(int row) const {
    HWND list = Control(ids::kList);
    SendMessageA(list, LVM_ENSUREVISIBLE, row, FALSE);
    const RECT bounds = ItemRect(row, LVIR_BOUNDS);
    // In the text of column 0, clear of the check box.
    ClickList(POINT{bounds.left + 60, (bounds.top + bounds.bottom) / 2}, 2);
}

namespace {

INPUT KeyInput(WORD key, WORD character, DWORD flags) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.wScan = character;
    input.ki.dwFlags = flags;
    return input;
}

}  // namespace

void Session::TypeKey(WORD key) const { TypeChord(0, key); }

void Session::TypeChord(WORD modifier, WORD key) const {
    std::vector<INPUT> inputs;
    if (modifier != 0) inputs.push_back(KeyInput(modifier, 0, 0));
    inputs.push_back(KeyInput(key, 0, 0));
    inputs.push_back(KeyInput(key, 0, KEYEVENTF_KEYUP));
    if (modifier != 0) inputs.push_back(KeyInput(modifier, 0, KEYEVENTF_KEYUP));
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    DWORD_PTR ignored = 0;
    SendMessageTimeoutA(MainWindow(), WM_NULL, 0, 0, SMTO_NORMAL, 10000, &ignored);
}

void Session::TypeCharacters(const std::string& text) const {
    std::vector<INPUT> inputs;
    for (const char c : text) {
        const auto unit = static_cast<WORD>(static_cast<unsigned char>(c));
        inputs.push_back(KeyInput(0, unit, KEYEVENTF_UNICODE));
        inputs.push_back(KeyInput(0, unit, KEYEVENTF_UNICODE | KEYEVENTF_KEYUP));
    }
    // Characters given so may still be on their way when a following key arrives: they have
    // arrived once the field with the focus ends with them.
    HWND field = FocusedWindow();
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
    EXPECT_TRUE(WaitFor([&] {
        const std::string now = ControlTextOf(field);
        return now.size() >= text.size() && now.compare(now.size() - text.size(), text.size(), text) == 0;
    })) << "typed " << text << ", the field holds " << ControlTextOf(field);
}

HWND Session::FocusedWindow() const {
    GUITHREADINFO info{};
    info.cbSize = sizeof info;
    return GetGUIThreadInfo(GetWindowThreadProcessId(MainWindow(), nullptr), &info) ? info.hwndFocus : nullptr;
}

int Session::FocusedRow() const {
    return static_cast<int>(SendMessageA(Control(ids::kList), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
}

std::vector<int> Session::SelectedRows() const {
    std::vector<int> rows;
    for (int row = -1; (row = static_cast<int>(SendMessageA(Control(ids::kList), LVM_GETNEXTITEM,
                                                            static_cast<WPARAM>(row), LVNI_SELECTED))) >= 0;)
        rows.push_back(row);
    return rows;
}

void Session::RightClickList() const {
    HWND list = Control(ids::kList);
    const RECT rect = ItemRect(0);
    const LPARAM point = MAKELPARAM(rect.left + 60, (rect.top + rect.bottom) / 2);
    PostMessageA(list, WM_RBUTTONDOWN, MK_RBUTTON, point);
    PostMessageA(list, WM_RBUTTONUP, 0, point);
}

std::size_t Session::SelectedCount() const {
    return static_cast<std::size_t>(SendMessageA(Control(ids::kList), LVM_GETSELECTEDCOUNT, 0, 0));
}

std::array<std::uint8_t, 3> Picture::At(int x, int y) const {
    if (x < 0 || y < 0 || x >= width || y >= height) return {0, 0, 0};
    const std::size_t stride = ((static_cast<std::size_t>(width) * 3 + 3) / 4) * 4;
    const std::size_t offset = static_cast<std::size_t>(height - 1 - y) * stride + static_cast<std::size_t>(x) * 3;
    return {bits[offset + 2], bits[offset + 1], bits[offset]};
}

Picture PictureOf(HWND window) {
    RECT frame;
    GetWindowRect(window, &frame);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    const WindowDeviceContext screen(nullptr);
    const MemoryDeviceContext memory(CreateCompatibleDC(screen.Get()));
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    void* bits = nullptr;
    const BitmapHandle bitmap(CreateDIBSection(screen.Get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!memory.Valid() || !bitmap.Valid()) throw std::runtime_error("no bitmap for a picture of the window");
    const SelectedObject drawInto(memory.Get(), bitmap.Get());
    // From the screen: a window of another process does not print itself into our memory.
    BitBlt(memory.Get(), 0, 0, width, height, screen.Get(), frame.left, frame.top, SRCCOPY);
    GdiFlush();
    const DWORD stride = ((static_cast<DWORD>(width) * 3 + 3) / 4) * 4;
    const DWORD imageSize = stride * static_cast<DWORD>(height);
    Picture picture{width, height,
                    std::vector<std::uint8_t>(static_cast<const std::uint8_t*>(bits),
                                              static_cast<const std::uint8_t*>(bits) + imageSize)};
    return picture;
}

void SaveWindowPicture(HWND window, const fs::path& file) {
    const Picture picture = PictureOf(window);
    const DWORD imageSize = static_cast<DWORD>(picture.bits.size());
    BITMAPINFOHEADER info{};
    info.biSize = sizeof(info);
    info.biWidth = picture.width;
    info.biHeight = picture.height;
    info.biPlanes = 1;
    info.biBitCount = 24;
    BITMAPFILEHEADER header{};
    header.bfType = 0x4D42;
    header.bfOffBits = sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER);
    header.bfSize = header.bfOffBits + imageSize;
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(&header), sizeof header);
    out.write(reinterpret_cast<const char*>(&info), sizeof info);
    out.write(reinterpret_cast<const char*>(picture.bits.data()), imageSize);
}

void WriteDeclaration(const fs::path& plugin, const Declaration& declaration) {
    declaration::PluginFile file(plugin.string());
    ASSERT_EQ(file.Refused(), declaration::Refusal::None) << plugin;
    file.Write(declaration::WrittenLists{declaration.fileExtents, declaration.mimeTypes});
}

Declaration ReadDeclaration(const fs::path& plugin) {
    TResourceModule module;
    module.SetFileName(plugin.string());
    TResource& listed = module.ResourceAt(25);
    auto version = TVersionInfoResource::CreateNew(&module, listed.ResourceName());
    version->SetData(listed.Data());
    return {version->KeyValue(3).Value(), version->KeyValue(8).Value()};
}

}  // namespace kestrand::editor::testing
