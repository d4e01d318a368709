/*
 * Holds three module-wide pointers behind plain getters and setters; each reads as null until its
 * setter runs, and nothing here copies, frees or locks what they point to.
 */
#include "ModuleState.h"

namespace kestrand::plugin {
namespace {
NPPluginFuncs* pluginTable = nullptr;
NPNetscapeFuncs* browserTable = nullptr;
HINSTANCE moduleInstance = nullptr;
}  // namespace

NPPluginFuncs* KeptPluginTable() { return pluginTable; }
void KeepPluginTable(NPPluginFuncs* table) { pluginTable = table; }

NPNetscapeFuncs* KeptBrowserTable() { return browserTable; }
void KeepBrowserTable(NPNetscapeFuncs* table) { browserTable = table; }

HINSTANCE ModuleInstance() { return moduleInstance; }
void RecordModuleInstance(HINSTANCE instance) { moduleInstance = instance; }

}  // namespace kestrand::plugin
