// Owners of the system's handles: each closes its handle once, when it goes out of scope or when
// Close() is called, so no path out of a function leaks one.
#pragma once

#include <utility>

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#endif

namespace kestrand {

// One owned handle. Traits gives its type (Value), the value that means "none" (Invalid) and how
// it is closed (Close, true on success).
template <class Traits>
class UniqueHandle {
public:
    using Value = typename Traits::Value;

    UniqueHandle() noexcept = default;
    explicit UniqueHandle(Value value) noexcept : value_(value) {}
    UniqueHandle(UniqueHandle&& other) noexcept : value_(other.Release()) {}
    UniqueHandle& operator=(UniqueHandle&& other) noexcept {
        if (this != &other) {
            Close();
            value_ = other.Release();
        }
        return *this;
    }
    ~UniqueHandle() { Close(); }

    bool Valid() const noexcept { return value_ != Traits::Invalid(); }
    Value Get() const noexcept { return value_; }
    // Gives up ownership without closing.
    Value Release() noexcept { return std::exchange(value_, Traits::Invalid()); }
    // Closes now; false when the system reports a failure (for a written file: data may be lost).
    bool Close() noexcept {
        if (!Valid()) return true;
        return Traits::Close(Release());
    }

private:
    Value value_ = Traits::Invalid();
};

#ifdef _WIN32

// The traits' type and "none" for a handle that is null when there is none.
template <class Handle>
struct NullIsNone {
    using Value = Handle;
    static Value Invalid() noexcept { return nullptr; }
};

struct FileHandleTraits {
    using Value = HANDLE;
    static Value Invalid() noexcept { return INVALID_HANDLE_VALUE; }
    static bool Close(Value handle) noexcept { return CloseHandle(handle) != FALSE; }
};
// A file opened with CreateFile, which answers INVALID_HANDLE_VALUE on failure.
using FileHandle = UniqueHandle<FileHandleTraits>;

struct KernelHandleTraits : NullIsNone<HANDLE> {
    static bool Close(Value handle) noexcept { return CloseHandle(handle) != FALSE; }
};
// A file mapping or another kernel object whose creation answers null on failure.
using KernelHandle = UniqueHandle<KernelHandleTraits>;

// A process started with CreateProcess: both handles of its PROCESS_INFORMATION (the process and
// its first thread), closed when it goes, and its id. The process itself runs on.
class ProcessHandles {
public:
    ProcessHandles() noexcept = default;
    explicit ProcessHandles(const PROCESS_INFORMATION& started) noexcept
        : process_(started.hProcess), thread_(started.hThread), id_(started.dwProcessId) {}

    bool Valid() const noexcept { return process_.Valid(); }
    HANDLE Process() const noexcept { return process_.Get(); }
    HANDLE Thread() const noexcept { return thread_.Get(); }
    DWORD Id() const noexcept { return id_; }

private:
    KernelHandle process_;
    KernelHandle thread_;
    DWORD id_ = 0;
};

struct ModuleHandleTraits : NullIsNone<HMODULE> {
    static bool Close(Value module) noexcept { return FreeLibrary(module) != FALSE; }
};
// A module loaded with LoadLibrary or LoadLibraryEx.
using ModuleHandle = UniqueHandle<ModuleHandleTraits>;

struct MappedViewTraits : NullIsNone<const void*> {
    static bool Close(Value view) noexcept { return UnmapViewOfFile(view) != FALSE; }
};
// A view of a file mapping, from MapViewOfFile.
using MappedView = UniqueHandle<MappedViewTraits>;

struct LoadedResourceTraits : NullIsNone<HGLOBAL> {
    // FreeResource answers FALSE on success and has nothing to report.
    static bool Close(Value resource) noexcept {
        FreeResource(resource);
        return true;
    }
};
// A resource's data, from LoadResource.
using LoadedResource = UniqueHandle<LoadedResourceTraits>;

struct RegistryKeyTraits : NullIsNone<HKEY> {
    static bool Close(Value key) noexcept { return RegCloseKey(key) == ERROR_SUCCESS; }
};
// A key opened or created with RegOpenKeyEx or RegCreateKeyEx.
using RegistryKeyHandle = UniqueHandle<RegistryKeyTraits>;

struct LocalMemoryTraits : NullIsNone<HLOCAL> {
    static bool Close(Value memory) noexcept { return LocalFree(memory) == nullptr; }
};
// Memory the system allocated with LocalAlloc for the caller to free (CommandLineToArgvW's
// arguments, FormatMessage's text, a converted security descriptor).
using LocalMemory = UniqueHandle<LocalMemoryTraits>;

template <class Object>
struct GdiObjectTraits : NullIsNone<Object> {
    static bool Close(Object object) noexcept { return DeleteObject(object) != FALSE; }
};
// A GDI object this program created (CreateFont, CreateSolidBrush, CreateBitmap...); it must not
// be selected into a device context when it goes.
template <class Object>
using GdiObject = UniqueHandle<GdiObjectTraits<Object>>;
using FontHandle = GdiObject<HFONT>;
using BrushHandle = GdiObject<HBRUSH>;
using BitmapHandle = GdiObject<HBITMAP>;

struct IconHandleTraits : NullIsNone<HICON> {
    static bool Close(Value icon) noexcept { return DestroyIcon(icon) != FALSE; }
};
// An icon of this program's own: from CreateIcon, or LoadImage without LR_SHARED (a shared
// icon must not be destroyed).
using IconHandle = UniqueHandle<IconHandleTraits>;

struct CursorHandleTraits : NullIsNone<HCURSOR> {
    static bool Close(Value cursor) noexcept { return DestroyCursor(cursor) != FALSE; }
};
// A cursor loaded with LoadImage without LR_SHARED.
using CursorHandle = UniqueHandle<CursorHandleTraits>;

struct WindowHandleTraits : NullIsNone<HWND> {
    static bool Close(Value window) noexcept { return DestroyWindow(window) != FALSE; }
};
// A window (or modeless dialog) this thread created and nobody else destroys.
using WindowHandle = UniqueHandle<WindowHandleTraits>;

// A window's drawing context from GetDC (the client area; null window: the screen) or GetWindowDC
// (the whole window, frame included), released to that window when it goes.
class WindowDeviceContext {
public:
    enum class Area { Client, WholeWindow };
    explicit WindowDeviceContext(HWND window, Area area = Area::Client) noexcept
        : window_(window), context_(area == Area::Client ? GetDC(window) : GetWindowDC(window)) {}
    ~WindowDeviceContext() {
        if (context_ != nullptr) ReleaseDC(window_, context_);
    }
    WindowDeviceContext(const WindowDeviceContext&) = delete;
    WindowDeviceContext& operator=(const WindowDeviceContext&) = delete;

    bool Valid() const noexcept { return context_ != nullptr; }
    HDC Get() const noexcept { return context_; }

private:
    HWND window_;
    HDC context_;
};

struct MemoryDeviceContextTraits : NullIsNone<HDC> {
    static bool Close(Value context) noexcept { return DeleteDC(context) != FALSE; }
};
// A drawing context from CreateCompatibleDC.
using MemoryDeviceContext = UniqueHandle<MemoryDeviceContextTraits>;

// One GDI object selected into a context for as long as the scope lasts; the previous one is put
// back when it goes. Declare the object's owner before the scope, so that it is deselected first.
class SelectedObject {
public:
    SelectedObject(HDC context, HGDIOBJ object) noexcept
        : context_(context), previous_(SelectObject(context, object)) {}
    ~SelectedObject() {
        if (previous_ != nullptr && previous_ != HGDI_ERROR) SelectObject(context_, previous_);
    }
    SelectedObject(const SelectedObject&) = delete;
    SelectedObject& operator=(const SelectedObject&) = delete;

private:
    HDC context_;
    HGDIOBJ previous_;
};

// One WM_PAINT's drawing: BeginPaint on construction, EndPaint when it goes.
class PaintScope {
public:
    explicit PaintScope(HWND window) noexcept : window_(window) { context_ = BeginPaint(window_, &paint_); }
    ~PaintScope() { EndPaint(window_, &paint_); }
    PaintScope(const PaintScope&) = delete;
    PaintScope& operator=(const PaintScope&) = delete;

    HDC Context() const noexcept { return context_; }

private:
    HWND window_;
    PAINTSTRUCT paint_{};
    HDC context_ = nullptr;
};

#else

struct FileDescriptorTraits {
    using Value = int;
    static Value Invalid() noexcept { return -1; }
    static bool Close(Value descriptor) noexcept { return ::close(descriptor) == 0; }
};
// A POSIX file descriptor.
using FileDescriptor = UniqueHandle<FileDescriptorTraits>;

struct MappedMemoryTraits {
    struct Value {
        void* address = nullptr;
        std::size_t size = 0;
        bool operator==(const Value&) const = default;
    };
    static Value Invalid() noexcept { return {}; }
    static bool Close(Value memory) noexcept { return ::munmap(memory.address, memory.size) == 0; }
};
// Memory mapped with mmap (never MAP_FAILED), with its length.
using MappedMemory = UniqueHandle<MappedMemoryTraits>;

#endif

}  // namespace kestrand
