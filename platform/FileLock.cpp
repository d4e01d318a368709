#include "FileLock.h"

#include <cstdint>
#include <cstdio>

#include "Errors.h"
#include "FileIdentity.h"
#include "TextConvert.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#endif

namespace kestrand {

#ifdef _WIN32

namespace {
// The mutex's name: the full path in UTF-16 (the same for programs of either narrow text) with
// its Latin letters folded to upper case (Windows names are case-blind), hashed so that any path
// fits the name's length limit.
std::string LockName(const std::string& path) {
    const std::wstring given = SystemText(path);
    wchar_t full[MAX_PATH * 2];
    DWORD length = GetFullPathNameW(given.c_str(), MAX_PATH * 2, full, nullptr);
    std::wstring name = (length == 0 || length >= MAX_PATH * 2) ? given : std::wstring(full, length);
    std::uint64_t hash = 14695981039346656037ull;  // FNV-1a
    for (wchar_t c : name) {
        const auto folded = static_cast<std::uint16_t>(c >= L'a' && c <= L'z' ? c - L'a' + L'A' : c);
        hash = (hash ^ folded) * 1099511628211ull;
    }
    char text[64];
    std::snprintf(text, sizeof text, "Local\\kestrand-file-%016llx", static_cast<unsigned long long>(hash));
    return text;
}
}  // namespace

FileLock::FileLock(const std::string& path) {
    IdentityOfPath(path);  // a missing file is reported as the open would report it
    mutex_ = KernelHandle(CreateMutexA(nullptr, FALSE, LockName(path).c_str()));
    if (!mutex_.Valid()) RaiseLastSystemError("Cannot lock " + path);
    // An abandoned mutex (its holder died) is held now all the same.
    const DWORD waited = WaitForSingleObject(mutex_.Get(), INFINITE);
    if (waited != WAIT_OBJECT_0 && waited != WAIT_ABANDONED) RaiseLastSystemError("Cannot lock " + path);
}

FileLock::~FileLock() {
    if (mutex_.Valid()) ReleaseMutex(mutex_.Get());
}

#else

FileLock::FileLock(const std::string& path) {
    for (;;) {
        // Not held up by a pipe that nothing writes into (the lock is taken on a regular file).
        FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
        if (!file.Valid()) RaiseLastSystemError("Cannot open " + path);
        while (::flock(file.Get(), LOCK_EX) != 0) {
            if (errno != EINTR) RaiseLastSystemError("Cannot lock " + path);
        }
        // The holder before may have replaced the file while this one waited: the lock then sits
        // on a file nobody reaches by the path any more, and is taken again on the new one.
        const FileIdentity locked = IdentityOfOpenFile(file.Get(), path);
        const FileIdentity named = IdentityOfPath(path);
        if (locked.device == named.device && locked.index == named.index) {
            file_ = std::move(file);
            return;
        }
    }
}

// Closing the descriptor releases the lock.
FileLock::~FileLock() = default;

#endif

}  // namespace kestrand
