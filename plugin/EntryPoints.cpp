// The three exports through which the browser opens and closes its use of the plug-in.
#include "InstanceFunctions.h"
#include "ModuleState.h"
#include "Npapi.h"

using namespace kestrand::plugin;

extern "C" NPError NP_EXPORT_CALL NP_GetEntryPoints(NPPluginFuncs* pluginFuncs) {
    if (pluginFuncs == nullptr) {
        return NPERR_INVALID_FUNCTABLE_ERROR;
    }
    // The browser sets size; it tells how large its table is and stays as it is.
    pluginFuncs->version = (NP_VERSION_MAJOR << 8) | NP_VERSION_MINOR;
    pluginFuncs->newp = NPP_New;
    pluginFuncs->destroy = NPP_Destroy;
    pluginFuncs->setwindow = NPP_SetWindow;
    pluginFuncs->newstream = NPP_NewStream;
    pluginFuncs->destroystream = NPP_DestroyStream;
    pluginFuncs->asfile = NPP_StreamAsFile;
    pluginFuncs->writeready = NPP_WriteReady;
    pluginFuncs->write = NPP_Write;
    pluginFuncs->print = NPP_Print;
    pluginFuncs->event = nullptr;
    KeepPluginTable(pluginFuncs);
    return NPERR_NO_ERROR;
}

extern "C" NPError NP_EXPORT_CALL NP_Initialize(NPNetscapeFuncs* browserFuncs) {
    if (browserFuncs == nullptr) {
        return NPERR_INVALID_FUNCTABLE_ERROR;
    }
    KeepBrowserTable(browserFuncs);
    const unsigned major = browserFuncs->version >> 8;
    const unsigned minor = browserFuncs->version & 0xFF;
    if (major > NP_VERSION_MAJOR) {
        return NPERR_INCOMPATIBLE_VERSION_ERROR;
    }
    // Browsers of minor version 9 and later know the two slots behind event.
    NPPluginFuncs* pluginFuncs = KeptPluginTable();
    if (minor >= 9 && pluginFuncs != nullptr) {
        pluginFuncs->urlnotify = NPP_URLNotify;
        pluginFuncs->javaClass = nullptr;
    }
    return NPERR_NO_ERROR;
}

extern "C" NPError NP_EXPORT_CALL NP_Shutdown() {
    KeepBrowserTable(nullptr);
    return NPERR_NO_ERROR;
}
