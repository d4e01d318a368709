// The module's entry point. The C runtime is set up (and released at detach) by the runtime's
// own start-up code around this function; here the module only records its handle, through
// which the status window loads the plug-in's icon. (The plug-in uses no C++ runtime: see
// CMakeLists.txt.)
#include <windows.h>

#include "ModuleState.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/) {
    if (reason == DLL_PROCESS_ATTACH) {
        kestrand::plugin::RecordModuleInstance(instance);
    }
    return TRUE;
}
