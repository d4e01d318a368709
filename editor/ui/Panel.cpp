#include "Panel.h"

namespace kestrand::ui {

void TPanel::Create(HWND parent, RECT place, Fill fill, bool loweredBevel) {
    const DWORD style = fill == Fill::White ? SS_WHITERECT : SS_LEFT;
    TControl::Create(parent, "STATIC", "", style, loweredBevel ? WS_EX_STATICEDGE : 0, place);
}

void TPanel::SendToBack() { SetWindowPos(Handle(), HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE); }

}  // namespace kestrand::ui
