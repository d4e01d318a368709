// A picture: one of the program's icon resources drawn at a fixed size on a plain background.
#pragma once

#include "Control.h"
#include "Handles.h"

namespace kestrand::ui {

class TPicture : public TControl {
public:
    TPicture() = default;
    TPicture(const TPicture&) = delete;
    TPicture& operator=(const TPicture&) = delete;
    void Create(HWND parent, int iconId, RECT place, COLORREF background);

private:
    static LRESULT CALLBACK PictureProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void Paint();

    IconHandle icon_;
    COLORREF background_ = 0;
};

}  // namespace kestrand::ui
