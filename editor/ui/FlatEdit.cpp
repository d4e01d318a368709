#include "FlatEdit.h"

namespace kestrand::ui {

void TFlatEdit::Create(HWND parent, int id, RECT place, const std::string& text, HFONT font) {
    TControl::Create(parent, "EDIT", text, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 0, place, id);
    SetFont(font);
    SendMessageA(Handle(), EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(2, 2));
}

}  // namespace kestrand::ui
