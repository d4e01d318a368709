// A vertical, smooth progress bar.
#pragma once

#include "Control.h"

namespace kestrand::ui {

class TProgressBar : public TControl {
public:
    void Create(HWND parent, int id, RECT place);
    void SetRange(int minimum, int maximum);
    void SetPosition(int position);
    int Position() const;
    int Maximum() const;
};

}  // namespace kestrand::ui
