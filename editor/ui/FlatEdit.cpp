#include "FlatEdit.h"

#include <commctrl.h>

#include <algorithm>
#include <string>

#include "OwnedHandles.h"

namespace kestrand::ui {

namespace {

constexpr UINT_PTR kSubclassId = 1;
// Between the line around the field and its text, at 96 DPI.
constexpr int kSideMargin = 3;

// The height of one line of the edit's font, as the edit lays its lines out.
int LineHeight(HWND edit) {
    const WindowDeviceContext context(edit);
    if (!context.Valid()) return 0;
    const SelectedObject withFont(context.Get(), reinterpret_cast<HFONT>(SendMessageA(edit, WM_GETFONT, 0, 0)));
    TEXTMETRICA metrics{};
    GetTextMetricsA(context.Get(), &metrics);
    return metrics.tmHeight;
}

// An edit lays its lines out from the top of its formatting rectangle: the rectangle is made as
// high as the lines and put in the middle of the field. Only an edit of several lines takes a
// rectangle: every flat edit is one, and keys as a one-line edit.
void CentreLines(HWND edit, int lines) {
    RECT client;
    GetClientRect(edit, &client);
    const int text = LineHeight(edit) * lines;
    const int top = std::max(1, static_cast<int>(client.bottom - text) / 2);
    const int side = Scaled(kSideMargin);
    RECT format{side, top, std::max(side, static_cast<int>(client.right) - side), top + text};
    SendMessageA(edit, EM_SETRECTNP, 0, reinterpret_cast<LPARAM>(&format));
}

void DrawLineAround(HWND edit) {
    const WindowDeviceContext context(edit);
    if (!context.Valid()) return;
    RECT client;
    GetClientRect(edit, &client);
    FrameRect(context.Get(), &client, GetSysColorBrush(COLOR_WINDOWFRAME));
}

std::string TextOf(HWND edit) {
    const int length = GetWindowTextLengthA(edit);
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    text.resize(static_cast<std::size_t>(std::max(0, GetWindowTextA(edit, text.data(), length + 1))));
    return text;
}

}  // namespace

void TFlatEdit::Create(HWND parent, int id, RECT place, const std::string& text, HFONT font, int lines) {
    // One line scrolls sideways; two wrap.
    const DWORD wrap = lines > 1 ? ES_AUTOVSCROLL : ES_AUTOHSCROLL;
    TControl::Create(parent, "EDIT", text, ES_MULTILINE | WS_TABSTOP | wrap, 0, place, id);
    SetWindowSubclass(Handle(), &TFlatEdit::EditProc, kSubclassId, static_cast<DWORD_PTR>(std::max(lines, 1)));
    SetFont(font);
}

LRESULT CALLBACK TFlatEdit::EditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                     DWORD_PTR lines) {
    switch (message) {
    case WM_SIZE:
    case WM_SETFONT: {
        // Both lay the lines out anew from the top.
        const LRESULT result = DefSubclassProc(window, message, wParam, lParam);
        CentreLines(window, static_cast<int>(lines));
        return result;
    }
    case WM_PAINT: {
        const LRESULT result = DefSubclassProc(window, message, wParam, lParam);
        DrawLineAround(window);
        return result;
    }
    case WM_GETDLGCODE:
        // Tab, Enter and Esc are the window's, as for a one-line edit.
        return DefSubclassProc(window, message, wParam, lParam) & ~(DLGC_WANTALLKEYS | DLGC_WANTTAB);
    case WM_CHAR:
        if (wParam == '\r' || wParam == '\n') return 0;
        break;
    case WM_PASTE: {
        // A pasted line break would end up in the text: the lines are joined.
        const LRESULT result = DefSubclassProc(window, message, wParam, lParam);
        std::string text = TextOf(window);
        if (text.find_first_of("\r\n") != std::string::npos) {
            text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }),
                       text.end());
            SetWindowTextA(window, text.c_str());
            SendMessageA(window, EM_SETSEL, text.size(), static_cast<LPARAM>(text.size()));
        }
        return result;
    }
    case WM_NCDESTROY: RemoveWindowSubclass(window, &TFlatEdit::EditProc, kSubclassId); break;
    default: break;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

}  // namespace kestrand::ui
