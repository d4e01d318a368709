// What the plug-in module keeps while it is loaded: the two tables the browser gave it (both
// belong to the browser) and the module's own instance handle.
#pragma once

#include <windows.h>

#include "Npapi.h"

namespace kestrand::plugin {

NPPluginFuncs* KeptPluginTable();
void KeepPluginTable(NPPluginFuncs* table);

NPNetscapeFuncs* KeptBrowserTable();
void KeepBrowserTable(NPNetscapeFuncs* table);

HINSTANCE ModuleInstance();
void RecordModuleInstance(HINSTANCE instance);

}  // namespace kestrand::plugin
