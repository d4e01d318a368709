// What each instance function does: keep the record, take over the window, hand the stream's
// URL to the download manager, refuse the stream's data.
#include "InstanceFunctions.h"

#include <new>

#include "BuildSettings.h"
#include "HandOff.h"
#include "InstanceData.h"
#include "ModuleState.h"
#include "WindowTakeOver.h"

using namespace kestrand::plugin;
using kestrand::handoff::HandOffDownload;

namespace {

// Browsers take all a stream offers in pieces of this size; the first write then ends it.
constexpr std::int32_t kWriteReadyBytes = 0x0FFFFFFF;
constexpr std::int32_t kRefuseStream = -1;

InstanceData* RecordOf(NPP instance) { return static_cast<InstanceData*>(instance->pdata); }

void* AllocateFromBrowser(std::uint32_t size) {
    const NPNetscapeFuncs* browser = KeptBrowserTable();
    return browser != nullptr && browser->memalloc != nullptr ? browser->memalloc(size) : nullptr;
}

void FreeToBrowser(void* memory) {
    const NPNetscapeFuncs* browser = KeptBrowserTable();
    if (browser != nullptr && browser->memfree != nullptr) {
        browser->memfree(memory);
    }
}

void ShowSupportPage(NPP instance) {
    const NPNetscapeFuncs* browser = KeptBrowserTable();
    if (browser != nullptr && browser->geturl != nullptr) {
        browser->geturl(instance, kestrand::SupportPageUrl, "_self");
    }
}

bool IsPresent(const NPWindow* window) { return window != nullptr && window->window != nullptr; }

}  // namespace

extern "C" NPError NP_CALL NPP_New(NPMIMEType /*pluginType*/, NPP instance, std::uint16_t mode, std::int16_t /*argc*/,
                                   char* /*argn*/[], char* /*argv*/[], NPSavedData* /*saved*/) {
    if (instance == nullptr) {
        return NPERR_INVALID_INSTANCE_ERROR;
    }
    void* memory = AllocateFromBrowser(sizeof(InstanceData));
    instance->pdata = memory;
    if (memory == nullptr) {
        return NPERR_OUT_OF_MEMORY_ERROR;
    }
    new (memory) InstanceData{nullptr, mode, nullptr, nullptr, 0};
    return NPERR_NO_ERROR;
}

extern "C" NPError NP_CALL NPP_Destroy(NPP instance, NPSavedData** save) {
    if (instance == nullptr) {
        return NPERR_INVALID_INSTANCE_ERROR;
    }
    if (save != nullptr) {
        *save = nullptr;
    }
    InstanceData* record = RecordOf(instance);
    if (record == nullptr) {
        return NPERR_NO_ERROR;
    }
    // The window must be back with its own procedure before the record it reads goes away.
    if (record->npWindow != nullptr || record->hwnd != nullptr) {
        GiveBackWindow(*record);
    }
    instance->pdata = nullptr;
    record->~InstanceData();
    FreeToBrowser(record);
    return NPERR_NO_ERROR;
}

extern "C" NPError NP_CALL NPP_SetWindow(NPP instance, NPWindow* window) {
    if (instance == nullptr) {
        return NPERR_INVALID_INSTANCE_ERROR;
    }
    InstanceData* record = RecordOf(instance);
    if (record == nullptr) {
        return NPERR_NO_ERROR;
    }
    const HWND given = IsPresent(window) ? static_cast<HWND>(window->window) : nullptr;
    if (record->npWindow != nullptr) {
        if (given == nullptr) {
            GiveBackWindow(*record);
            record->npWindow = window;
            return NPERR_NO_ERROR;
        }
        if (given == record->hwnd) {
            RepaintWindow(given);
            record->npWindow = window;
            return NPERR_NO_ERROR;
        }
        GiveBackWindow(*record);
    } else if (given == nullptr) {
        record->npWindow = window;
        return NPERR_NO_ERROR;
    }
    TakeOverWindow(*record, given);
    record->npWindow = window;
    return NPERR_NO_ERROR;
}

extern "C" NPError NP_CALL NPP_NewStream(NPP instance, NPMIMEType /*type*/, NPStream* stream, NPBool /*seekable*/,
                                         std::uint16_t* /*stype*/) {
    if (instance == nullptr) {
        return NPERR_INVALID_INSTANCE_ERROR;
    }
    InstanceData* record = RecordOf(instance);
    if (record == nullptr) {
        return NPERR_NO_ERROR;
    }
    // A stream without a URL has nothing to hand off: it counts as a failed hand-off.
    const bool hasUrl = stream != nullptr && stream->url != nullptr;
    record->handOffResult = hasUrl ? HandOffDownload(stream->url) : 0;
    if (record->handOffResult == 0) {
        ShowSupportPage(instance);
    }
    if (record->hwnd != nullptr) {
        InvalidateRect(record->hwnd, nullptr, TRUE);
    }
    return NPERR_NO_ERROR;
}

extern "C" NPError NP_CALL NPP_DestroyStream(NPP instance, NPStream* /*stream*/, NPReason /*reason*/) {
    return instance == nullptr ? NPERR_INVALID_INSTANCE_ERROR : NPERR_NO_ERROR;
}

extern "C" void NP_CALL NPP_StreamAsFile(NPP /*instance*/, NPStream* /*stream*/, const char* /*fname*/) {}

extern "C" std::int32_t NP_CALL NPP_WriteReady(NPP /*instance*/, NPStream* /*stream*/) { return kWriteReadyBytes; }

extern "C" std::int32_t NP_CALL NPP_Write(NPP /*instance*/, NPStream* /*stream*/, std::int32_t /*offset*/,
                                          std::int32_t /*len*/, void* /*buffer*/) {
    return kRefuseStream;
}

extern "C" void NP_CALL NPP_Print(NPP instance, NPPrint* platformPrint) {
    // Full page: the browser prints the page itself. Embedded requests are left alone.
    if (instance != nullptr && platformPrint != nullptr && platformPrint->mode == NP_FULL) {
        platformPrint->print.fullPrint.pluginPrinted = false;
    }
}

extern "C" void NP_CALL NPP_URLNotify(NPP /*instance*/, const char* /*url*/, NPReason /*reason*/,
                                      void* /*notifyData*/) {}
