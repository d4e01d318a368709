// A one-line text label sized to its text.
#pragma once

#include "Control.h"

namespace kestrand::ui {

class TLabel : public TControl {
public:
    void Create(HWND parent, const std::string& text, POINT position, HFONT font);
};

}  // namespace kestrand::ui
