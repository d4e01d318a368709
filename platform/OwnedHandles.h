// Owners of the system's handles: each closes its handle once, when it goes out of scope or when
// Close() is called, so no path out of a function leaks one.
#pragma once

#include <utility>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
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

struct FileHandleTraits {
    using Value = HANDLE;
    static Value Invalid() noexcept { return INVALID_HANDLE_VALUE; }
    static bool Close(Value handle) noexcept { return CloseHandle(handle) != FALSE; }
};
// A file opened with CreateFile, which answers INVALID_HANDLE_VALUE on failure.
using FileHandle = UniqueHandle<FileHandleTraits>;

struct KernelHandleTraits {
    using Value = HANDLE;
    static Value Invalid() noexcept { return nullptr; }
    static bool Close(Value handle) noexcept { return CloseHandle(handle) != FALSE; }
};
// A file mapping or another kernel object whose creation answers null on failure.
using KernelHandle = UniqueHandle<KernelHandleTraits>;

struct ModuleHandleTraits {
    using Value = HMODULE;
    static Value Invalid() noexcept { return nullptr; }
    static bool Close(Value module) noexcept { return FreeLibrary(module) != FALSE; }
};
// A module loaded with LoadLibrary or LoadLibraryEx.
using ModuleHandle = UniqueHandle<ModuleHandleTraits>;

#else

struct FileDescriptorTraits {
    using Value = int;
    static Value Invalid() noexcept { return -1; }
    static bool Close(Value descriptor) noexcept { return ::close(descriptor) == 0; }
};
// A POSIX file descriptor.
using FileDescriptor = UniqueHandle<FileDescriptorTraits>;

#endif

}  // namespace kestrand
