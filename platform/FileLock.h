// An advisory lock held for a read-modify-write of a file: two programs that both take it on one
// file take turns, so that neither writes back a content read before the other's change.
#pragma once

#include <string>

#include "OwnedHandles.h"

namespace kestrand {

class FileLock {
public:
    // Waits until the lock on the file `path` names (symbolic links followed) is this one's.
    // Raises SystemError naming the path when the file cannot be opened.
    explicit FileLock(const std::string& path);
    ~FileLock();
    // Moving hands the held lock on; the moved-from object holds none.
    FileLock(FileLock&&) noexcept = default;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
#ifdef _WIN32
    // A named mutex per full path: a byte-range lock would also stop the system's resource-update
    // functions, which open the file for writing and share it with nobody.
    KernelHandle mutex_;
#else
    // flock on the file itself; a replacement by rename makes a new file, so the lock is taken on
    // whatever the path names once it is held (see FileLock.cpp).
    FileDescriptor file_;
#endif
};

}  // namespace kestrand
