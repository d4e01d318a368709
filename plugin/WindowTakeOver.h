// Replacing the procedure of the browser's window with the status window's, and giving it back.
#pragma once

#include <windows.h>

#include "InstanceData.h"

namespace kestrand::plugin {

// Installs StatusWindowProc on window, with the record reachable through kInstanceProperty, and
// paints the window. Leaves the record without a window when the procedure cannot be replaced.
void TakeOverWindow(InstanceData& record, HWND window);

// Puts the previous procedure back on the record's window, removes the property, and clears
// hwnd and previousWndProc.
void GiveBackWindow(InstanceData& record);

// Invalidates the whole client area with erasing and repaints it at once.
void RepaintWindow(HWND window);

}  // namespace kestrand::plugin
