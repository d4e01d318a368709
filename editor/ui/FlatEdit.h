// A flat one-line edit: a thin border instead of the sunken 3-D frame.
#pragma once

#include "Control.h"

namespace kestrand::ui {

class TFlatEdit : public TControl {
public:
    void Create(HWND parent, int id, RECT place, const std::string& text, HFONT font);
};

}  // namespace kestrand::ui
