// The record of one plug-in instance, reached through NPP.pdata and through the property
// kInstanceProperty on the window the instance has taken over.
#pragma once

#include <cstdint>

#include <windows.h>

#include "Npapi.h"

namespace kestrand::plugin {

// Name of the window property that leads the status window's procedure to its record.
inline constexpr const char kInstanceProperty[] = "instance->pdata";

struct InstanceData {
    NPWindow* npWindow;          // the window description last given; null when none
    std::uint16_t mode;          // NP_EMBED or NP_FULL
    HWND hwnd;                   // the window whose procedure is replaced; null when none
    WNDPROC previousWndProc;     // the procedure hwnd had before
    std::int32_t handOffResult;  // 1: the last stream's URL reached the download manager
};

}  // namespace kestrand::plugin
