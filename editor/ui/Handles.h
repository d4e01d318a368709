// The fonts and icons the editor's windows create, each in its owner.
#pragma once

#include "OwnedHandles.h"

namespace kestrand::ui {

// A font of the given face, size in points and weight, for the screen's resolution.
FontHandle MakeFont(const char* face, int points, bool bold = false);

// An icon resource of this program at the given size (0, 0: the first image's own size).
IconHandle LoadIconResource(int id, int width, int height);

}  // namespace kestrand::ui
