// Which file a path names, and whether it is still the file that was read: the save of a module
// refuses to put its content in place of a file that another program replaced or changed meanwhile.
#pragma once

#include <cstdint>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace kestrand {

// A file's identity (device and inode, or volume and file index on Windows) together with its size
// and modification time, which an overwrite in place changes, and its change time (POSIX), which
// even an overwrite that puts the modification time back changes.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t index = 0;
    std::uint64_t size = 0;
    std::int64_t modified = 0;  // nanoseconds since 1970 (POSIX), the FILETIME's count (Windows)
    std::int64_t changed = 0;   // nanoseconds since 1970 (POSIX); 0 on Windows
    bool operator==(const FileIdentity&) const = default;
    // The same file with the same content, whatever else changed about it (a rename changes the
    // change time).
    bool SameContent(const FileIdentity& other) const noexcept {
        return device == other.device && index == other.index && size == other.size && modified == other.modified;
    }
};

#ifdef _WIN32
// Of an open file; raises SystemError naming `path`.
FileIdentity IdentityOfOpenFile(HANDLE file, const std::string& path);
#else
FileIdentity IdentityOfOpenFile(int descriptor, const std::string& path);
#endif
// Of the file the path names now, symbolic links followed; raises SystemError naming `path`.
FileIdentity IdentityOfPath(const std::string& path);

// Raises Error unless `path` still names the file `expected` describes, unchanged: another program
// replaced it (a rename) or wrote into it since it was read.
void RequireSameFile(const std::string& path, const FileIdentity& expected);
// The Error RequireSameFile raises.
[[noreturn]] void RaiseChangedSinceRead(const std::string& path);

}  // namespace kestrand
