#include "ProgressBar.h"

#include <commctrl.h>

namespace kestrand::ui {

void TProgressBar::Create(HWND parent, int id, RECT place) {
    TControl::Create(parent, PROGRESS_CLASSA, "", PBS_VERTICAL | PBS_SMOOTH, 0, place, id);
    SetRange(0, 100);
}

void TProgressBar::SetRange(int minimum, int maximum) { SendMessageA(Handle(), PBM_SETRANGE32, minimum, maximum); }
void TProgressBar::SetPosition(int position) { SendMessageA(Handle(), PBM_SETPOS, position, 0); }
int TProgressBar::Position() const { return static_cast<int>(SendMessageA(Handle(), PBM_GETPOS, 0, 0)); }
int TProgressBar::Maximum() const { return static_cast<int>(SendMessageA(Handle(), PBM_GETRANGE, FALSE, 0)); }

}  // namespace kestrand::ui
