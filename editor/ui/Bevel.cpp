#include "Bevel.h"

namespace kestrand::ui {

void TBevel::Create(HWND parent, POINT position, int width) {
    TControl::Create(parent, "STATIC", "", SS_ETCHEDHORZ, 0, Place(position.x, position.y, width, 2));
}

}  // namespace kestrand::ui
