// Declarations of the Netscape plug-in interface as far as this plug-in and its test host use it,
// written from the interface's published layouts. Field order and sizes are the interface's:
// browsers and the plug-in exchange these records by address.
#pragma once

#include <cstdint>

#ifdef _WIN32
#include <windows.h>
// The three exports use the Windows API convention; everything else the C convention.
#define NP_EXPORT_CALL WINAPI
// Spelled out so that a build with another default convention still matches the browser; on 32-bit
// x86 a caller and callee that disagree about who clears the arguments corrupt the stack.
#define NP_CALL __cdecl
#else
#define NP_EXPORT_CALL
#define NP_CALL
#endif

extern "C" {

using NPError = std::int16_t;
using NPReason = std::uint16_t;
using NPBool = unsigned char;
using NPMIMEType = char*;

inline constexpr NPError NPERR_NO_ERROR = 0;
inline constexpr NPError NPERR_GENERIC_ERROR = 1;
inline constexpr NPError NPERR_INVALID_INSTANCE_ERROR = 2;
inline constexpr NPError NPERR_INVALID_FUNCTABLE_ERROR = 3;
inline constexpr NPError NPERR_MODULE_LOAD_FAILED_ERROR = 4;
inline constexpr NPError NPERR_OUT_OF_MEMORY_ERROR = 5;
inline constexpr NPError NPERR_INVALID_PLUGIN_ERROR = 6;
inline constexpr NPError NPERR_INVALID_PLUGIN_DIR_ERROR = 7;
inline constexpr NPError NPERR_INCOMPATIBLE_VERSION_ERROR = 8;

// Passed as mode to NPP_New and kept in NPPrint::mode: NP_EMBED for a plug-in inside a page,
// NP_FULL for one that fills it.
inline constexpr std::uint16_t NP_EMBED = 1;
inline constexpr std::uint16_t NP_FULL = 2;

// What NPP_NewStream stores through stype: NP_NORMAL delivers data by NPP_Write as it arrives,
// NP_SEEK lets the plug-in request ranges, NP_ASFILE adds a local file to the writes, and
// NP_ASFILEONLY gives the file alone.
inline constexpr std::uint16_t NP_NORMAL = 1;
inline constexpr std::uint16_t NP_SEEK = 2;
inline constexpr std::uint16_t NP_ASFILE = 3;
inline constexpr std::uint16_t NP_ASFILEONLY = 4;

// Given to NPP_DestroyStream and NPP_URLNotify; NPRES_DONE alone means the transfer completed
// normally.
inline constexpr NPReason NPRES_DONE = 0;
inline constexpr NPReason NPRES_NETWORK_ERR = 1;
inline constexpr NPReason NPRES_USER_BREAK = 2;

// The interface version this plug-in speaks: major 0, minor 9 (major in the high byte).
inline constexpr std::uint16_t NP_VERSION_MAJOR = 0;
inline constexpr std::uint16_t NP_VERSION_MINOR = 9;

// The browser allocates this record and passes its address as the instance handle; each side
// writes only its own pointer.
struct NPP_t {
    void* pdata;  // the plug-in's per-instance record
    void* ndata;  // the browser's per-instance record
};
using NPP = NPP_t*;

// The browser creates this record for a transfer and passes the same address to the stream
// functions until NPP_DestroyStream, after which it must not be used.
struct NPStream {
    void* pdata;
    void* ndata;
    const char* url;
    // Length of the stream in bytes, 0 when the browser does not know it.
    std::uint32_t end;
    std::uint32_t lastmodified;
    void* notifyData;
};

// A singly linked list for NPN_RequestRead, ended by a null next; a negative offset counts back
// from the end of the stream.
struct NPByteRange {
    std::int32_t offset;
    std::uint32_t length;
    NPByteRange* next;
};

// State an instance leaves behind in NPP_Destroy for a later NPP_New of the same page; the browser
// frees buf, so it has to come from its memalloc.
struct NPSavedData {
    std::int32_t len;
    void* buf;
};

// Top comes before left and the fields are 16 bits wide, so a Windows RECT (left first, 32-bit)
// cannot be passed by cast.
struct NPRect {
    std::uint16_t top;
    std::uint16_t left;
    std::uint16_t bottom;
    std::uint16_t right;
};

// Numbering starts at 1, so a drawable is 2 and a zeroed NPWindow has neither type.
enum NPWindowType { NPWindowTypeWindow = 1, NPWindowTypeDrawable };

struct NPWindow {
    void* window;  // the window handle on Windows
    std::int32_t x;
    std::int32_t y;
    std::uint32_t width;
    std::uint32_t height;
    NPRect clipRect;
    // For NPWindowTypeDrawable the window field carries a device context on Windows, not a window
    // handle.
    NPWindowType type;
};

struct NPFullPrint {
    NPBool pluginPrinted;  // false: the browser prints the page itself
    NPBool printOne;
    void* platformPrint;
};

struct NPEmbedPrint {
    NPWindow window;
    void* platformPrint;
};

// The mode tells which union member is valid: reading embedPrint while mode is NP_FULL would take
// the print flags for a window.
struct NPPrint {
    std::uint16_t mode;  // NP_FULL or NP_EMBED
    union {
        NPFullPrint fullPrint;
        NPEmbedPrint embedPrint;
    } print;
};

using NPPVariable = int;
using NPNVariable = int;
using NPRegion = void*;

// Instance functions: the plug-in's table, called by the browser.
using NPP_NewProcPtr = NPError(NP_CALL*)(NPMIMEType pluginType, NPP instance, std::uint16_t mode, std::int16_t argc,
                                         char* argn[], char* argv[], NPSavedData* saved);
using NPP_DestroyProcPtr = NPError(NP_CALL*)(NPP instance, NPSavedData** save);
using NPP_SetWindowProcPtr = NPError(NP_CALL*)(NPP instance, NPWindow* window);
using NPP_NewStreamProcPtr = NPError(NP_CALL*)(NPP instance, NPMIMEType type, NPStream* stream, NPBool seekable,
                                               std::uint16_t* stype);
using NPP_DestroyStreamProcPtr = NPError(NP_CALL*)(NPP instance, NPStream* stream, NPReason reason);
using NPP_StreamAsFileProcPtr = void(NP_CALL*)(NPP instance, NPStream* stream, const char* fname);
using NPP_WriteReadyProcPtr = std::int32_t(NP_CALL*)(NPP instance, NPStream* stream);
using NPP_WriteProcPtr = std::int32_t(NP_CALL*)(NPP instance, NPStream* stream, std::int32_t offset, std::int32_t len,
                                                void* buffer);
using NPP_PrintProcPtr = void(NP_CALL*)(NPP instance, NPPrint* platformPrint);
using NPP_HandleEventProcPtr = std::int16_t(NP_CALL*)(NPP instance, void* event);
using NPP_URLNotifyProcPtr = void(NP_CALL*)(NPP instance, const char* url, NPReason reason, void* notifyData);
using NPP_GetValueProcPtr = NPError(NP_CALL*)(NPP instance, NPPVariable variable, void* value);
using NPP_SetValueProcPtr = NPError(NP_CALL*)(NPP instance, NPNVariable variable, void* value);

// Filled in by the plug-in for the browser. Fields are found by offset, so none may be moved or
// dropped: with 14 pointers after the two 16-bit fields the record takes 60 bytes in a 32-bit
// build and 120 in a 64-bit one, where 4 bytes of padding precede newp.
struct NPPluginFuncs {
    // Byte size of the table as its creator knows it; fields beyond it do not exist for the other
    // side.
    std::uint16_t size;
    std::uint16_t version;
    NPP_NewProcPtr newp;
    NPP_DestroyProcPtr destroy;
    NPP_SetWindowProcPtr setwindow;
    NPP_NewStreamProcPtr newstream;
    NPP_DestroyStreamProcPtr destroystream;
    NPP_StreamAsFileProcPtr asfile;
    NPP_WriteReadyProcPtr writeready;
    NPP_WriteProcPtr write;
    NPP_PrintProcPtr print;
    NPP_HandleEventProcPtr event;
    NPP_URLNotifyProcPtr urlnotify;
    void* javaClass;
    NPP_GetValueProcPtr getvalue;
    NPP_SetValueProcPtr setvalue;
};

// Browser functions: the browser's table, called by the plug-in.
using NPN_GetURLProcPtr = NPError(NP_CALL*)(NPP instance, const char* url, const char* window);
using NPN_PostURLProcPtr = NPError(NP_CALL*)(NPP instance, const char* url, const char* window, std::uint32_t len,
                                             const char* buf, NPBool file);
using NPN_RequestReadProcPtr = NPError(NP_CALL*)(NPStream* stream, NPByteRange* rangeList);
using NPN_NewStreamProcPtr = NPError(NP_CALL*)(NPP instance, NPMIMEType type, const char* window, NPStream** stream);
using NPN_WriteProcPtr = std::int32_t(NP_CALL*)(NPP instance, NPStream* stream, std::int32_t len, void* buffer);
using NPN_DestroyStreamProcPtr = NPError(NP_CALL*)(NPP instance, NPStream* stream, NPReason reason);
using NPN_StatusProcPtr = void(NP_CALL*)(NPP instance, const char* message);
using NPN_UserAgentProcPtr = const char*(NP_CALL*)(NPP instance);
using NPN_MemAllocProcPtr = void*(NP_CALL*)(std::uint32_t size);
using NPN_MemFreeProcPtr = void(NP_CALL*)(void* ptr);
using NPN_MemFlushProcPtr = std::uint32_t(NP_CALL*)(std::uint32_t size);
using NPN_ReloadPluginsProcPtr = void(NP_CALL*)(NPBool reloadPages);
using NPN_GetJavaEnvProcPtr = void*(NP_CALL*)();
using NPN_GetJavaPeerProcPtr = void*(NP_CALL*)(NPP instance);
using NPN_GetURLNotifyProcPtr = NPError(NP_CALL*)(NPP instance, const char* url, const char* target, void* notifyData);
using NPN_PostURLNotifyProcPtr = NPError(NP_CALL*)(NPP instance, const char* url, const char* target, std::uint32_t len,
                                                   const char* buf, NPBool file, void* notifyData);
using NPN_GetValueProcPtr = NPError(NP_CALL*)(NPP instance, NPNVariable variable, void* value);
using NPN_SetValueProcPtr = NPError(NP_CALL*)(NPP instance, NPPVariable variable, void* value);
using NPN_InvalidateRectProcPtr = void(NP_CALL*)(NPP instance, NPRect* rect);
using NPN_InvalidateRegionProcPtr = void(NP_CALL*)(NPP instance, NPRegion region);
using NPN_ForceRedrawProcPtr = void(NP_CALL*)(NPP instance);

// Its 21 pointers make 88 bytes in a 32-bit build and 176 in a 64-bit one. Newer browsers append
// fields, so size may be larger than this record, and only a smaller one means that fields are
// absent.
struct NPNetscapeFuncs {
    std::uint16_t size;
    std::uint16_t version;
    NPN_GetURLProcPtr geturl;
    NPN_PostURLProcPtr posturl;
    NPN_RequestReadProcPtr requestread;
    NPN_NewStreamProcPtr newstream;
    NPN_WriteProcPtr write;
    NPN_DestroyStreamProcPtr destroystream;
    NPN_StatusProcPtr status;
    NPN_UserAgentProcPtr uagent;
    NPN_MemAllocProcPtr memalloc;
    NPN_MemFreeProcPtr memfree;
    NPN_MemFlushProcPtr memflush;
    NPN_ReloadPluginsProcPtr reloadplugins;
    NPN_GetJavaEnvProcPtr getJavaEnv;
    NPN_GetJavaPeerProcPtr getJavaPeer;
    NPN_GetURLNotifyProcPtr geturlnotify;
    NPN_PostURLNotifyProcPtr posturlnotify;
    NPN_GetValueProcPtr getvalue;
    NPN_SetValueProcPtr setvalue;
    NPN_InvalidateRectProcPtr invalidaterect;
    NPN_InvalidateRegionProcPtr invalidateregion;
    NPN_ForceRedrawProcPtr forceredraw;
};

// The three exports, in ordinal order.
using NP_GetEntryPointsFunc = NPError(NP_EXPORT_CALL*)(NPPluginFuncs* pluginFuncs);
using NP_InitializeFunc = NPError(NP_EXPORT_CALL*)(NPNetscapeFuncs* browserFuncs);
using NP_ShutdownFunc = NPError(NP_EXPORT_CALL*)();

}  // extern "C"
