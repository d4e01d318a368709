// Plays the browser for the plug-in: loads the DLL as a browser does, negotiates through the
// three exports, gives instances a real window and streams, and offers a browser table whose
// memalloc, memfree and geturl record their calls.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Npapi.h"
#include "OwnedHandles.h"

namespace kestrand::standin {

struct BrowserCall {
    std::string function;     // "memalloc", "memfree" or "geturl"
    std::uint32_t size = 0;   // memalloc
    void* address = nullptr;  // memalloc's answer, memfree's argument
    NPP instance = nullptr;   // geturl
    std::string url;          // geturl
    std::string target;       // geturl
};

class BrowserHost {
public:
    // Loads the plug-in DLL; throws std::runtime_error when it cannot be loaded or lacks an export.
    explicit BrowserHost(const std::string& pluginPath);
    ~BrowserHost();
    BrowserHost(const BrowserHost&) = delete;
    BrowserHost& operator=(const BrowserHost&) = delete;

    // NP_GetEntryPoints, then NP_Initialize with a browser table of the given version; the first
    // answer that is not NPERR_NO_ERROR, or NPERR_NO_ERROR.
    NPError Negotiate(std::uint16_t browserVersion = 0x0009);
    NPError Shutdown();

    NP_GetEntryPointsFunc getEntryPoints = nullptr;
    NP_InitializeFunc initialize = nullptr;
    NP_ShutdownFunc shutdown = nullptr;

    NPPluginFuncs pluginFuncs{};
    NPNetscapeFuncs browserFuncs{};
    HMODULE module() const { return module_.Get(); }

    // When set, memalloc answers null (a browser out of memory).
    bool failAllocations = false;
    std::vector<BrowserCall> calls;

private:
    kestrand::ModuleHandle module_;
    bool initialized_ = false;
};

// The window a browser gives an instance: a visible child of a top-level frame. Its own
// procedure records every message that reaches it and answers kOwnAnswer to messages from WM_USER on.
class PluginArea {
public:
    static constexpr LRESULT kOwnAnswer = 0x5EED;
    static constexpr COLORREF kBackground = RGB(64, 96, 128);

    PluginArea(int width = 480, int height = 64);
    ~PluginArea();
    PluginArea(const PluginArea&) = delete;
    PluginArea& operator=(const PluginArea&) = delete;

    HWND handle() const { return area_; }
    WNDPROC ownProcedure() const;

    struct Message {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    std::vector<Message> messages;

private:
    kestrand::WindowHandle frame_;  // destroying it destroys the area too
    HWND area_ = nullptr;
};

// The pixels of a window's client area, read back from the screen, as 0x00RRGGBB.
struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> rgb;
    std::uint32_t at(int x, int y) const { return rgb[static_cast<std::size_t>(y) * width + x]; }
};
Pixels CaptureClient(HWND window);
// The pixels of a drawing made by draw into a fresh width x height bitmap.
Pixels DrawToPixels(int width, int height, const std::function<void(HDC)>& draw);

// One instance as the browser drives it.
class PluginInstance {
public:
    PluginInstance(BrowserHost& host, std::uint16_t mode);
    ~PluginInstance();
    PluginInstance(const PluginInstance&) = delete;
    PluginInstance& operator=(const PluginInstance&) = delete;

    NPP npp() { return &npp_; }
    NPError newResult = NPERR_NO_ERROR;

    // Gives the instance a window description for the window (null: a description without one).
    NPError SetWindow(HWND window);
    NPError SetNoWindow();

    struct StreamAnswers {
        NPError newStream;
        std::int32_t writeReady;
        std::int32_t write;
        NPError destroyStream;
    };
    // The stream of a link, as a browser plays it: new, write-ready, one write, destroy.
    StreamAnswers Stream(const std::string& url);

    NPError Destroy();

private:
    BrowserHost& host_;
    NPP_t npp_{};
    NPWindow window_{};
    bool destroyed_ = false;
};

}  // namespace kestrand::standin
