// Pictures of PlugTuner's two windows as a user sees them: the main window with the shipped
// catalogue and the plug-in's pairs ticked, and the new-type dialog opened on a selected row.
// usage: plugtuner_screenshots.exe PLUGIN OUTDIR   (PlugTuner.exe and mime.ini beside this program)
#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <thread>

#include "ControlIds.h"
#include "PlugTunerSession.h"

using namespace kestrand::editor;
using namespace kestrand::editor::testing;

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s PLUGIN OUTDIR\n", argv[0]);
        return 2;
    }
    const fs::path plugin = fs::absolute(argv[1]);
    const fs::path out = fs::absolute(argv[2]);
    fs::create_directories(out);
    RegistryGuard registry;
    RegistryGuard::SetPluginValue(plugin.string());
    Session tuner(TestProgramFolder() / "PlugTuner.exe");
    HWND main = tuner.WaitForMainWindow();
    if (main == nullptr) return 1;
    SetForegroundWindow(main);
    // A few ticked rows in view: scroll to the first declared pair.
    const int zip = tuner.RowIndex("zip", " application/zip");
    if (zip >= 0) {
        SendMessageA(tuner.Control(ids::kList), LVM_ENSUREVISIBLE, static_cast<WPARAM>(zip) + 3, FALSE);
        tuner.FocusAndSelectRow(zip);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    SaveWindowPicture(main, out / "plugtuner-main.bmp");

    tuner.Click(ids::kAdd);
    HWND dialog = nullptr;
    Session::WaitFor([&] { return (dialog = tuner.FindWindowOfClass("TfrmInput")) != nullptr; });
    if (dialog == nullptr) return 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    SaveWindowPicture(dialog, out / "plugtuner-input.bmp");
    tuner.PressKey(GetDlgItem(dialog, ids::kInputExt), VK_ESCAPE);
    tuner.Click(ids::kAbort);
    tuner.WaitForExit();
    std::printf("%s\n%s\n", (out / "plugtuner-main.bmp").string().c_str(),
                (out / "plugtuner-input.bmp").string().c_str());
    return 0;
}
