// A horizontal etched rule.
#pragma once

#include "Control.h"

namespace kestrand::ui {

class TBevel : public TControl {
public:
    void Create(HWND parent, POINT position, int width);
};

}  // namespace kestrand::ui
