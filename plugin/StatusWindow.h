// The procedure that paints the plug-in's window: the icon and two lines saying whether the
// download manager took the download. Every other message goes to the window's previous procedure.
#pragma once

#include <windows.h>

namespace kestrand::plugin {

LRESULT CALLBACK StatusWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace kestrand::plugin
