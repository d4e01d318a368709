// The instance functions the plug-in gives the browser in its table.
#pragma once

#include "Npapi.h"

extern "C" {
NPError NP_CALL NPP_New(NPMIMEType pluginType, NPP instance, std::uint16_t mode, std::int16_t argc, char* argn[],
                        char* argv[], NPSavedData* saved);
NPError NP_CALL NPP_Destroy(NPP instance, NPSavedData** save);
NPError NP_CALL NPP_SetWindow(NPP instance, NPWindow* window);
// The plug-in stores one of the NP_NORMAL to NP_ASFILEONLY modes through stype, and that choice
// decides whether NPP_Write, NPP_StreamAsFile or both follow for the stream.
NPError NP_CALL NPP_NewStream(NPP instance, NPMIMEType type, NPStream* stream, NPBool seekable, std::uint16_t* stype);
NPError NP_CALL NPP_DestroyStream(NPP instance, NPStream* stream, NPReason reason);
void NP_CALL NPP_StreamAsFile(NPP instance, NPStream* stream, const char* fname);
// The browser asks this before NPP_Write to learn how many bytes the plug-in will accept next.
std::int32_t NP_CALL NPP_WriteReady(NPP instance, NPStream* stream);
std::int32_t NP_CALL NPP_Write(NPP instance, NPStream* stream, std::int32_t offset, std::int32_t len, void* buffer);
void NP_CALL NPP_Print(NPP instance, NPPrint* platformPrint);
void NP_CALL NPP_URLNotify(NPP instance, const char* url, NPReason reason, void* notifyData);
}
