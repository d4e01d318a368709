#include "FileReplacement.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "Errors.h"
#include "TextConvert.h"

#ifndef _WIN32
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iterator>
#include <random>

#include "MappingGuard.h"
#endif

namespace kestrand {

namespace {

std::string FolderOf(const std::string& path) {
    const std::filesystem::path folder = FileSystemPath(path).parent_path();
    return folder.empty() ? std::string(".") : NarrowPath(folder);
}

}  // namespace

#ifdef _WIN32

namespace {

void WriteAll(HANDLE handle, std::span<const std::uint8_t> bytes, const std::string& path) {
    while (!bytes.empty()) {
        DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!WriteFile(handle, bytes.data(), chunk, &written, nullptr)) RaiseLastSystemError("Cannot write " + path);
        bytes = bytes.subspan(written);
    }
}

}  // namespace

// The owner is not the file's business on Windows: a replacement takes the folder's rights.
FileReplacement::FileReplacement(const std::string& path, IfMissing ifMissing, OwnerChange) : target_(path) {
    attributes_ = GetFileAttributesW(SystemText(path).c_str());
    if (attributes_ == INVALID_FILE_ATTRIBUTES) {
        // A file that may be created: whatever keeps it from being made shows when the temporary
        // file is.
        if (ifMissing == IfMissing::Refuse) RaiseLastSystemError("Cannot open " + path);
        attributes_ = 0;
    } else {
        if (attributes_ & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE | FILE_ATTRIBUTE_READONLY))
            throw SystemError(ERROR_ACCESS_DENIED, "Cannot write " + path);
        // Refuse a file that cannot be opened for writing (in use, no right) before doing anything.
        FileHandle probe(CreateFileW(SystemText(path).c_str(), GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!probe.Valid()) RaiseLastSystemError("Cannot write " + path);
    }
    wchar_t tempName[MAX_PATH];
    if (GetTempFileNameW(SystemText(FolderOf(path)).c_str(), L"kst", 0, tempName) == 0)
        RaiseLastSystemError("Cannot create a temporary file beside " + path);
    tempPath_ = NarrowFromSystem(tempName);
    file_ = FileHandle(CreateFileW(tempName, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file_.Valid()) RaiseLastSystemError("Cannot write " + target_);
}

FileReplacement::~FileReplacement() {
    file_.Close();
    if (!replaced_ && !tempPath_.empty()) DeleteFileW(SystemText(tempPath_).c_str());
}

void FileReplacement::Write(std::span<const std::uint8_t> bytes) { WriteAll(file_.Get(), bytes, target_); }

void FileReplacement::WriteAt(std::size_t offset, std::span<const std::uint8_t> bytes) {
    LARGE_INTEGER position{};
    position.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(file_.Get(), position, nullptr, FILE_BEGIN))
        RaiseLastSystemError("Cannot write " + target_);
    WriteAll(file_.Get(), bytes, target_);
    position.QuadPart = 0;
    if (!SetFilePointerEx(file_.Get(), position, nullptr, FILE_END)) RaiseLastSystemError("Cannot write " + target_);
}

FileIdentity FileReplacement::Commit(const FileIdentity* expected,
                                     const std::function<void(const std::string& tempPath)>& beforeReplace) {
    if (!FlushFileBuffers(file_.Get())) RaiseLastSystemError("Cannot write " + target_);
    if (!file_.Close()) RaiseLastSystemError("Cannot write " + target_);
    constexpr DWORD kKeptAttributes =
        FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    const DWORD kept = attributes_ & kKeptAttributes;
    SetFileAttributesW(SystemText(tempPath_).c_str(), kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL);
    if (beforeReplace) beforeReplace(tempPath_);
    if (expected != nullptr) RequireSameFile(target_, *expected);
    if (!MoveFileExW(SystemText(tempPath_).c_str(), SystemText(target_).c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        RaiseLastSystemError("Cannot replace " + target_);
    replaced_ = true;
    return IdentityOfPath(target_);
}

#else  // POSIX

namespace {

// The named temporary file of the replacement under way, for the handlers of the signals that
// end a program from outside: they remove it, then let the signal do what it did before.
char g_pendingTemp[PATH_MAX];
volatile sig_atomic_t g_havePendingTemp = 0;
constexpr int kCleanedSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction g_previousActions[std::size(kCleanedSignals)];
int g_handlersInstalled = 0;

void RemovePendingTempAndResignal(int signal) {
    if (g_havePendingTemp) ::unlink(g_pendingTemp);
    for (std::size_t i = 0; i < std::size(kCleanedSignals); ++i) {
        if (kCleanedSignals[i] == signal) ::sigaction(signal, &g_previousActions[i], nullptr);
    }
    ::raise(signal);
}

void InstallCleanupHandlers() {
    if (g_handlersInstalled++ > 0) return;
    for (std::size_t i = 0; i < std::size(kCleanedSignals); ++i) {
        struct sigaction action {};
        action.sa_handler = RemovePendingTempAndResignal;
        ::sigemptyset(&action.sa_mask);
        ::sigaction(kCleanedSignals[i], &action, &g_previousActions[i]);
        // A signal the program ignored stays ignored.
        if (g_previousActions[i].sa_handler == SIG_IGN) ::sigaction(kCleanedSignals[i], &g_previousActions[i], nullptr);
    }
}

void RestoreHandlers() {
    if (--g_handlersInstalled > 0) return;
    for (std::size_t i = 0; i < std::size(kCleanedSignals); ++i)
        ::sigaction(kCleanedSignals[i], &g_previousActions[i], nullptr);
}

// Keeps the signals out while the pending name changes, so a handler never sees half of one.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t held;
        ::sigemptyset(&held);
        for (int signal : kCleanedSignals) ::sigaddset(&held, signal);
        ::sigprocmask(SIG_BLOCK, &held, &previous_);
    }
    ~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &previous_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t previous_;
};

void SetPendingTemp(const std::string& path) {
    if (path.empty() || path.size() >= sizeof g_pendingTemp) {
        g_havePendingTemp = 0;
        return;
    }
    std::memcpy(g_pendingTemp, path.c_str(), path.size() + 1);
    g_havePendingTemp = 1;
}

void WriteAll(int fd, std::span<const std::uint8_t> bytes, const std::string& path) {
    while (!bytes.empty()) {
        ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            RaiseLastSystemError("Cannot write " + path);
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
}

// The path with a final symbolic link resolved (a chain of them too).
std::string ResolveLink(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr) RaiseLastSystemError("Cannot open " + path);
    return resolved;
}

std::string TempPattern(const std::string& target) {
    return FolderOf(target) + "/." + std::filesystem::path(target).filename().string() + ".";
}

// Gives the unnamed file a name beside the target; the name is in g_pendingTemp before the
// signals can come in again.
std::string LinkIn(int fd, const std::string& target) {
    const std::string pattern = TempPattern(target);
    const std::string procPath = "/proc/self/fd/" + std::to_string(fd);
    std::random_device random;
    static constexpr char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = pattern;
        for (int i = 0; i < 6; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
        const SignalsHeld held;
        if (::linkat(AT_FDCWD, procPath.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            SetPendingTemp(name);
            return name;
        }
        if (errno != EEXIST) RaiseLastSystemError("Cannot create a temporary file beside " + target);
    }
    throw SystemError(EEXIST, "Cannot create a temporary file beside " + target);
}

// The permissions open() would give a new file: read and write for all, less the umask.
mode_t NewFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// The names of a file's extended attributes (of the open file when `fd` is not -1); none where the
// file system has none.
std::vector<std::string> AttributeNames(const std::string& path, int fd) {
    for (;;) {
        const ssize_t size = fd >= 0 ? ::flistxattr(fd, nullptr, 0) : ::listxattr(path.c_str(), nullptr, 0);
        if (size < 0 && (errno == ENOTSUP || errno == ENOSYS)) return {};
        if (size < 0) RaiseLastSystemError("Cannot read the extended attributes of " + path);
        std::vector<char> list(static_cast<std::size_t>(size));
        const ssize_t got =
            fd >= 0 ? ::flistxattr(fd, list.data(), list.size()) : ::listxattr(path.c_str(), list.data(), list.size());
        if (got < 0 && errno == ERANGE) continue;  // grown meanwhile
        if (got < 0) RaiseLastSystemError("Cannot read the extended attributes of " + path);
        std::vector<std::string> names;
        for (std::size_t at = 0; at < static_cast<std::size_t>(got);) {
            names.emplace_back(list.data() + at);
            at += names.back().size() + 1;
        }
        return names;
    }
}

// The system computes these from the content itself (integrity measurement): a copy would not fit
// the new content.
bool ComputedBySystem(const std::string& name) { return name == "security.ima" || name == "security.evm"; }

// The file's extended attributes (an ACL is one: system.posix_acl_access), names with values.
std::vector<std::pair<std::string, std::vector<char>>> ReadAttributes(const std::string& path) {
    std::vector<std::pair<std::string, std::vector<char>>> attributes;
    for (const std::string& name : AttributeNames(path, -1)) {
        if (ComputedBySystem(name)) continue;
        for (;;) {
            const ssize_t size = ::getxattr(path.c_str(), name.c_str(), nullptr, 0);
            if (size < 0 && errno == ENODATA) break;  // removed meanwhile
            if (size < 0) RaiseLastSystemError("Cannot read the extended attribute " + name + " of " + path);
            std::vector<char> value(static_cast<std::size_t>(size));
            const ssize_t got = ::getxattr(path.c_str(), name.c_str(), value.data(), value.size());
            if (got < 0 && errno == ERANGE) continue;
            if (got < 0) RaiseLastSystemError("Cannot read the extended attribute " + name + " of " + path);
            value.resize(static_cast<std::size_t>(got));
            attributes.emplace_back(name, std::move(value));
            break;
        }
    }
    return attributes;
}

// Swaps the two names' files in one step; false where the file system cannot (the caller renames;
// an overlay file system answers EXDEV where its rename would copy the file up).
bool Exchange(const std::string& a, const std::string& b, const std::string& target) {
    if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0) return true;
    if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP || errno == EXDEV) return false;
    RaiseLastSystemError("Cannot replace " + target);
}

// After the rename, the folder's new entry is on the disk only once the folder is synced. A
// file system that cannot sync a folder says so with EINVAL; it keeps its entries otherwise.
void SyncFolder(const std::string& target) {
    const std::string folder = FolderOf(target);
    FileDescriptor handle(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!handle.Valid()) return;  // a folder that may be written but not read
    if (::fsync(handle.Get()) != 0 && errno != EINVAL) RaiseLastSystemError("Cannot write the folder " + folder);
}

}  // namespace

FileReplacement::FileReplacement(const std::string& path, IfMissing ifMissing, OwnerChange ownerChange)
    : target_(ResolveLink(path)), ownerChange_(ownerChange) {
    if (::stat(target_.c_str(), &original_) != 0) {
        if (errno != ENOENT || ifMissing == IfMissing::Refuse) RaiseLastSystemError("Cannot open " + path);
        created_ = true;
    } else {
        if (!S_ISREG(original_.st_mode))
            throw SystemError(S_ISDIR(original_.st_mode) ? EISDIR : EINVAL, "Cannot write " + path);
        // A rename would replace even a read-only file; refuse it as opening it for update would.
        if (::access(target_.c_str(), W_OK) != 0) RaiseLastSystemError("Cannot write " + path);
        attributes_ = ReadAttributes(target_);
    }
    InstallCleanupHandlers();
    // An unnamed file, where the system has them: not even a kill leaves it behind. It is linked
    // in through /proc when complete, so it is used only where /proc is at hand.
    if (::access("/proc/self/fd", F_OK) == 0)
        file_ = FileDescriptor(::open(FolderOf(target_).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
    if (file_.Valid()) {
        unnamed_ = true;
        return;
    }
    std::string pattern = TempPattern(target_) + "XXXXXX";
    const SignalsHeld held;
    file_ = FileDescriptor(::mkstemp(pattern.data()));
    if (!file_.Valid()) {
        const int error = errno;
        RestoreHandlers();
        throw SystemError(static_cast<std::uint32_t>(error), "Cannot create a temporary file beside " + path);
    }
    tempPath_ = pattern;
    SetPendingTemp(tempPath_);
}

FileReplacement::~FileReplacement() {
    file_.Close();
    {
        const SignalsHeld held;
        if (!replaced_ && !tempPath_.empty()) ::unlink(tempPath_.c_str());
        g_havePendingTemp = 0;
    }
    RestoreHandlers();
}

void FileReplacement::Write(std::span<const std::uint8_t> bytes) { WriteAll(file_.Get(), bytes, target_); }

void FileReplacement::WriteAt(std::size_t offset, std::span<const std::uint8_t> bytes) {
    while (!bytes.empty()) {
        ssize_t written = ::pwrite(file_.Get(), bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (written < 0) {
            if (errno == EINTR) continue;
            RaiseLastSystemError("Cannot write " + target_);
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
        offset += static_cast<std::size_t>(written);
    }
}

// The original's owner and group first: changing them clears the set-id bits and the file's
// capabilities. Then its extended attributes, then the mode, which sets the group bits that an
// ACL set again.
void FileReplacement::KeepOwnerAttributesAndMode(int fd) {
    mode_t mode = created_ ? NewFileMode() : original_.st_mode & 07777;
    if (!created_ && ::fchown(fd, original_.st_uid, original_.st_gid) != 0) {
        if (ownerChange_ == OwnerChange::Refuse) {
            throw OwnerNotKept("Cannot write " + target_ + ": it belongs to user " + std::to_string(original_.st_uid) +
                               " and group " + std::to_string(original_.st_gid) + ", which user " +
                               std::to_string(::geteuid()) + " cannot give a new file; nothing was written");
        }
        // The group at least where the writer is in it; the set-id bits would belong to the writer.
        (void)::fchown(fd, static_cast<uid_t>(-1), original_.st_gid);
        mode &= ~mode_t{S_ISUID | S_ISGID};
    }
    if (!created_) {
        for (const auto& [name, value] : attributes_) {
            if (::fsetxattr(fd, name.c_str(), value.data(), value.size(), 0) != 0)
                RaiseLastSystemError("Cannot keep the extended attribute " + name + " of " + target_);
        }
        // What the new file got by itself (an ACL inherited from the folder's default one) goes,
        // unless the original has it too; the system's security labels stay the system's.
        for (const std::string& name : AttributeNames(target_, fd)) {
            const bool kept = std::any_of(attributes_.begin(), attributes_.end(),
                                          [&](const auto& attribute) { return attribute.first == name; });
            if (!kept && !name.starts_with("security.") && ::fremovexattr(fd, name.c_str()) != 0)
                RaiseLastSystemError("Cannot write " + target_);
        }
    }
    if (::fchmod(fd, mode) != 0) RaiseLastSystemError("Cannot write " + target_);
}

// Exchanged rather than renamed where the file system can: the file that comes out is checked to
// be the one that was read, so a file another program put there after the last check is put back.
void FileReplacement::PutInPlace(const FileIdentity* expected) {
    const SignalsHeld held;  // the pending name holds the file taken out for a moment
    if (expected != nullptr && !created_ && Exchange(tempPath_, target_, target_)) {
        FileIdentity taken;
        try {
            taken = IdentityOfPath(tempPath_);
        } catch (const Error&) {
        }
        if (!taken.SameContent(*expected)) {
            bool putBack = false;
            try {
                putBack = Exchange(tempPath_, target_, target_);
            } catch (const Error&) {
            }
            if (!putBack) {
                replaced_ = true;  // the temporary name holds the other program's file: it stays
                g_havePendingTemp = 0;
                throw Error("Cannot write " + target_ +
                            ": another program replaced the file at the last moment, and its file could not be "
                            "put back: it is at " +
                            tempPath_);
            }
            RaiseChangedSinceRead(target_);  // the temporary name holds the new file again: it goes
        }
        // The file that was read; were it left (it cannot be removed), it would be a stray copy.
        ::unlink(tempPath_.c_str());
    } else if (::rename(tempPath_.c_str(), target_.c_str()) != 0) {
        RaiseLastSystemError("Cannot replace " + target_);
    }
    replaced_ = true;
    g_havePendingTemp = 0;
}

FileIdentity FileReplacement::Commit(const FileIdentity* expected,
                                     const std::function<void(const std::string& tempPath)>& lastMoment) {
    const int fd = file_.Get();
    KeepOwnerAttributesAndMode(fd);
    if (::fsync(fd) != 0) RaiseLastSystemError("Cannot write " + target_);
    RequireNoMappingLost(target_);
    if (unnamed_) tempPath_ = LinkIn(fd, target_);
    if (expected != nullptr) RequireSameFile(target_, *expected);
    if (lastMoment) lastMoment(tempPath_);
    PutInPlace(expected);
    SyncFolder(target_);
    // Of the open file: the name may already be another program's.
    return IdentityOfOpenFile(fd, target_);
}

#endif

}  // namespace kestrand
