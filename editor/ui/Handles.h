// Owners of the GDI and user objects the editor's windows create.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

namespace kestrand::ui {

struct FontDeleter {
    void operator()(HFONT font) const noexcept { DeleteObject(font); }
};
using FontHandle = std::unique_ptr<std::remove_pointer_t<HFONT>, FontDeleter>;

struct IconDeleter {
    void operator()(HICON icon) const noexcept { DestroyIcon(icon); }
};
using IconHandle = std::unique_ptr<std::remove_pointer_t<HICON>, IconDeleter>;

// A font of the given face, size in points and weight, for the screen's resolution.
FontHandle MakeFont(const char* face, int points, bool bold = false);

// An icon resource of this program at the given size (0, 0: the first image's own size).
IconHandle LoadIconResource(int id, int width, int height);

}  // namespace kestrand::ui
