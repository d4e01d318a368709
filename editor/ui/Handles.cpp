#include "Handles.h"

#include "Control.h"
#include "Errors.h"

namespace kestrand::ui {

FontHandle MakeFont(const char* face, int points, bool bold) {
    const int height = -MulDiv(points, ScreenDpi(), 72);
    HFONT font =
        CreateFontA(height, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                    OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_DONTCARE, face);
    if (font == nullptr) RaiseLastSystemError();
    return FontHandle(font);
}

IconHandle LoadIconResource(int id, int width, int height) {
    HANDLE icon = LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(id), IMAGE_ICON, width, height,
                             width == 0 ? LR_DEFAULTSIZE : 0);
    if (icon == nullptr) RaiseLastSystemError();
    return IconHandle(static_cast<HICON>(icon));
}

}  // namespace kestrand::ui
