// A plain area behind other controls: white or in the window's colour, optionally framed by a
// lowered bevel. Controls placed over it are its parent's children, so their messages reach
// the form directly.
#pragma once

#include "Control.h"

namespace kestrand::ui {

class TPanel : public TControl {
public:
    enum class Fill { White, Face };
    void Create(HWND parent, RECT place, Fill fill, bool loweredBevel);
    // Puts the panel behind every sibling, once the controls over it exist.
    void SendToBack();
};

}  // namespace kestrand::ui
