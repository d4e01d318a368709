/*
 * Plays the browser's side of the NPAPI plug-in interface, so that tests can drive a plug-in DLL
 * and see what it does. BrowserHost loads the DLL, exchanges function tables and records memory
 * and URL calls; PluginArea supplies a window that records its messages; DrawToPixels and
 * CaptureClient turn drawing into comparable pixels; PluginInstance makes the calls of one
 * instance. Negotiate must succeed before an instance is made, because it fills pluginFuncs, and
 * the host must outlive its instances. The recording callbacks reach the host through one global
 * pointer, so they serve the host built last.
 */
#include "BrowserHost.h"

#include <cstdlib>
#include <stdexcept>

#include "OwnedHandles.h"

namespace kestrand::standin {
namespace {

// memalloc has no instance argument: the host that offered the table is found here.
BrowserHost* currentHost = nullptr;

void* NP_CALL RecordingMemAlloc(std::uint32_t size) {
    void* memory = currentHost->failAllocations ? nullptr : std::malloc(size);
    currentHost->calls.push_back({"memalloc", size, memory, nullptr, {}, {}});
    return memory;
}

void NP_CALL RecordingMemFree(void* memory) {
    currentHost->calls.push_back({"memfree", 0, memory, nullptr, {}, {}});
    std::free(memory);
}

NPError NP_CALL RecordingGetURL(NPP instance, const char* url, const char* target) {
    // Nothing is fetched: the request is recorded, with null arguments as the text (null), and
    // reported as accepted.
    currentHost->calls.push_back({"geturl", 0, nullptr, instance, url ? url : "(null)", target ? target : "(null)"});
    return NPERR_NO_ERROR;
}

template <typename Function>
Function Export(HMODULE module, const char* name) {
    FARPROC address = GetProcAddress(module, name);
    if (address == nullptr) {
        throw std::runtime_error(std::string("the plug-in does not export ") + name);
    }
    return reinterpret_cast<Function>(reinterpret_cast<void*>(address));
}

constexpr char kFrameClass[] = "KestrandTestBrowserFrame";
constexpr char kAreaClass[] = "KestrandTestPluginArea";

// Messages are handled but not recorded until PluginArea sets the user data, and again after its
// destructor clears it. Messages from WM_USER up get kOwnAnswer, so a sender can tell that they
// arrived at this procedure.
LRESULT CALLBACK AreaProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (auto* area = reinterpret_cast<PluginArea*>(GetWindowLongPtrA(window, GWLP_USERDATA))) {
        area->messages.push_back({message, wParam, lParam});
    }
    const LRESULT answer = DefWindowProcA(window, message, wParam, lParam);
    return message >= WM_USER ? PluginArea::kOwnAnswer : answer;
}

void RegisterWindowClasses() {
    // The static initialiser runs once per process, since a class name can be registered just
    // once. A failed registration shows up when PluginArea cannot create its windows.
    static const bool registered = [] {
        WNDCLASSA frame{};
        frame.lpfnWndProc = DefWindowProcA;
        frame.hInstance = GetModuleHandleA(nullptr);
        frame.lpszClassName = kFrameClass;
        frame.hbrBackground = static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH));
        RegisterClassA(&frame);
        WNDCLASSA area{};
        area.lpfnWndProc = AreaProc;
        area.hInstance = GetModuleHandleA(nullptr);
        area.lpszClassName = kAreaClass;
        area.hbrBackground = CreateSolidBrush(PluginArea::kBackground);
        RegisterClassA(&area);
        return true;
    }();
    (void)registered;
}

}  // namespace

BrowserHost::BrowserHost(const std::string& pluginPath) {
    module_ = kestrand::ModuleHandle(LoadLibraryA(pluginPath.c_str()));
    if (!module_.Valid()) {
        throw std::runtime_error("cannot load the plug-in " + pluginPath + " (error " + std::to_string(GetLastError()) +
                                 ")");
    }
    getEntryPoints = Export<NP_GetEntryPointsFunc>(module_.Get(), "NP_GetEntryPoints");
    initialize = Export<NP_InitializeFunc>(module_.Get(), "NP_Initialize");
    shutdown = Export<NP_ShutdownFunc>(module_.Get(), "NP_Shutdown");
    // Set after the last step that can throw: a constructor that throws runs no destructor, which
    // would leave this pointer dangling.
    currentHost = this;
    pluginFuncs.size = sizeof pluginFuncs;
    browserFuncs.size = sizeof browserFuncs;
    browserFuncs.memalloc = RecordingMemAlloc;
    browserFuncs.memfree = RecordingMemFree;
    browserFuncs.geturl = RecordingGetURL;
}

BrowserHost::~BrowserHost() {
    if (initialized_) {
        shutdown();
    }
    // A host built later may have taken the pointer over, and must then keep it.
    if (currentHost == this) {
        currentHost = nullptr;
    }
}

NPError BrowserHost::Negotiate(std::uint16_t browserVersion) {
    // The plug-in's table comes first. A refusal returns before initialized_ is set, so the
    // destructor makes no shutdown call for it.
    if (const NPError answer = getEntryPoints(&pluginFuncs); answer != NPERR_NO_ERROR) {
        return answer;
    }
    browserFuncs.version = browserVersion;
    initialized_ = true;
    return initialize(&browserFuncs);
}

NPError BrowserHost::Shutdown() {
    // Cleared first so that the destructor does not shut the plug-in down a second time.
    initialized_ = false;
    return shutdown();
}

PluginArea::PluginArea(int width, int height) {
    RegisterWindowClasses();
    // The extra 20 pixels leave a 10 pixel margin around the area: 200 by 100 sits at (10, 10) in
    // a frame of 220 by 120.
    frame_ = kestrand::WindowHandle(CreateWindowExA(WS_EX_TOPMOST, kFrameClass, "Browser stand-in",
                                                    WS_POPUP | WS_VISIBLE, 0, 0, width + 20, height + 20, nullptr,
                                                    nullptr, GetModuleHandleA(nullptr), nullptr));
    area_ = CreateWindowExA(0, kAreaClass, "", WS_CHILD | WS_VISIBLE, 10, 10, width, height, frame_.Get(), nullptr,
                            GetModuleHandleA(nullptr), nullptr);
    if (!frame_.Valid() || area_ == nullptr) {
        throw std::runtime_error("cannot create the browser's windows");
    }
    // The creation messages have passed by now and go unrecorded; painting forced by UpdateWindow
    // below is recorded.
    SetWindowLongPtrA(area_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    UpdateWindow(frame_.Get());
    UpdateWindow(area_);
}

// frame_ is destroyed after this body and takes the child window with it; the child's last
// messages must not reach an object that is half destroyed.
PluginArea::~PluginArea() { SetWindowLongPtrA(area_, GWLP_USERDATA, 0); }

WNDPROC PluginArea::ownProcedure() const { return AreaProc; }

Pixels DrawToPixels(int width, int height, const std::function<void(HDC)>& draw) {
    Pixels pixels;
    pixels.width = width;
    pixels.height = height;
    const WindowDeviceContext screen(nullptr);
    const MemoryDeviceContext memoryDc(CreateCompatibleDC(screen.Get()));
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;  // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    const BitmapHandle bitmap(CreateDIBSection(screen.Get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!memoryDc.Valid() || !bitmap.Valid()) throw std::runtime_error("no bitmap to draw into");
    const SelectedObject drawInto(memoryDc.Get(), bitmap.Get());
    draw(memoryDc.Get());
    // GDI may batch drawing calls; they must be finished before the bits are read directly.
    GdiFlush();
    const auto* source = static_cast<const std::uint32_t*>(bits);
    // At 32 bits a pixel the rows need no padding, so pixel (x, y) is at y * width + x.
    pixels.rgb.resize(static_cast<std::size_t>(width) * height);
    for (std::size_t i = 0; i < pixels.rgb.size(); ++i) {
        // The unused top byte is dropped, leaving 0x00RRGGBB. A COLORREF has red and blue the
        // other way round: RGB(255, 0, 0) is 0x000000FF there and 0x00FF0000 here.
        pixels.rgb[i] = source[i] & 0x00FFFFFF;
    }
    return pixels;
}

Pixels CaptureClient(HWND window) {
    RECT client{};
    GetClientRect(window, &client);
    const WindowDeviceContext windowDc(window);
    return DrawToPixels(client.right, client.bottom, [&](HDC dc) {
        BitBlt(dc, 0, 0, client.right, client.bottom, windowDc.Get(), 0, 0, SRCCOPY);
    });
}

PluginInstance::PluginInstance(BrowserHost& host, std::uint16_t mode) : host_(host) {
    // newp takes a writable char*, so a string literal will not do; static storage keeps the text
    // valid after the call.
    static char mimeType[] = "application/zip";
    newResult = host_.pluginFuncs.newp(mimeType, &npp_, mode, 0, nullptr, nullptr, nullptr);
}

PluginInstance::~PluginInstance() {
    if (!destroyed_) {
        Destroy();
    }
}

NPError PluginInstance::SetWindow(HWND window) {
    RECT client{};
    GetClientRect(window, &client);
    window_ = {};
    window_.window = window;
    window_.width = static_cast<std::uint32_t>(client.right);
    window_.height = static_cast<std::uint32_t>(client.bottom);
    // NPRect runs top, left, bottom, right: a client area 200 wide and 100 high gives {0, 0, 100,
    // 200}.
    window_.clipRect = {0, 0, static_cast<std::uint16_t>(client.bottom), static_cast<std::uint16_t>(client.right)};
    window_.type = NPWindowTypeWindow;
    return host_.pluginFuncs.setwindow(&npp_, &window_);
}

NPError PluginInstance::SetNoWindow() { return host_.pluginFuncs.setwindow(&npp_, nullptr); }

// Makes the four calls of a stream's life in order, whatever each one answers, so the caller sees
// every answer. The four bytes offered match stream.end, and the stream is closed as broken off by
// the user.
PluginInstance::StreamAnswers PluginInstance::Stream(const std::string& url) {
    static char mimeType[] = "application/zip";
    NPStream stream{};
    stream.url = url.c_str();
    stream.end = 4;
    std::uint16_t streamType = NP_NORMAL;
    char data[4] = {'P', 'K', 3, 4};
    StreamAnswers answers{};
    answers.newStream = host_.pluginFuncs.newstream(&npp_, mimeType, &stream, false, &streamType);
    answers.writeReady = host_.pluginFuncs.writeready(&npp_, &stream);
    answers.write = host_.pluginFuncs.write(&npp_, &stream, 0, sizeof data, data);
    answers.destroyStream = host_.pluginFuncs.destroystream(&npp_, &stream, NPRES_USER_BREAK);
    return answers;
}

NPError PluginInstance::Destroy() {
    // Set before the call so that the destructor does not destroy the instance again.
    destroyed_ = true;
    NPSavedData* saved = nullptr;
    return host_.pluginFuncs.destroy(&npp_, &saved);
}

}  // namespace kestrand::standin
