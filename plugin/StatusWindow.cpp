#include "StatusWindow.h"

#include <string_view>

#include "BuildSettings.h"
#include "InstanceData.h"
#include "ModuleState.h"
#include "OwnedHandles.h"

namespace kestrand::plugin {
namespace {

struct StatusLines {
    std::string_view first;
    std::string_view second;
};

// The trailing blanks belong to the lines: each line is drawn with all of its characters.
constexpr StatusLines kTakenLines{"Download has been catched by Kestrand...",
                                  "Click 'Previous' to go back and keep browsing.    "};
constexpr StatusLines kNotTakenLines{"Kestrand could not take over the download!  ",
                                     "Visit " KESTRAND_HELP_PAGE_URL " for help.  "};

constexpr int kTextLeft = 42;
constexpr int kFirstLineTop = 5;
constexpr int kSecondLineTop = 30;
constexpr int kIconLeft = 5;
constexpr int kIconTop = 8;
constexpr WORD kPluginIconId = 1;

void DrawLine(HDC dc, int top, std::string_view line) {
    TextOutA(dc, kTextLeft, top, line.data(), static_cast<int>(line.size()));
}

// A private copy at the system's icon size, so that DestroyIcon after drawing is correct
// (a shared icon from LoadIcon must not be destroyed).
IconHandle LoadPluginIcon() {
    return IconHandle(static_cast<HICON>(
        LoadImageA(ModuleInstance(), MAKEINTRESOURCEA(kPluginIconId), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE)));
}

void PaintStatus(HWND window, const InstanceData& record) {
    RECT update{};
    // TRUE: the background is erased first, through a WM_ERASEBKGND for the previous procedure.
    if (!GetUpdateRect(window, &update, TRUE)) {
        return;
    }
    const PaintScope paint(window);
    {
        const BrushHandle white(CreateSolidBrush(RGB(255, 255, 255)));
        if (white.Valid()) {
            FillRect(paint.Context(), &update, white.Get());
        }
    }
    const IconHandle icon = LoadPluginIcon();
    const StatusLines& lines = record.handOffResult != 0 ? kTakenLines : kNotTakenLines;
    DrawLine(paint.Context(), kFirstLineTop, lines.first);
    DrawLine(paint.Context(), kSecondLineTop, lines.second);
    if (icon.Valid()) {
        DrawIcon(paint.Context(), kIconLeft, kIconTop, icon.Get());
    }
}

}  // namespace

LRESULT CALLBACK StatusWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const auto* record = static_cast<const InstanceData*>(GetPropA(window, kInstanceProperty));
    if (record == nullptr) {
        // Not (or no longer) a window of ours: behave as a plain window.
        return DefWindowProcA(window, message, wParam, lParam);
    }
    if (message == WM_PAINT) {
        PaintStatus(window, *record);
        return 0;
    }
    if (record->previousWndProc != nullptr) {
        CallWindowProcA(record->previousWndProc, window, message, wParam, lParam);
    }
    return 0;
}

}  // namespace kestrand::plugin
