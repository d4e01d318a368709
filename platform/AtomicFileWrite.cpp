#include "AtomicFileWrite.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "Errors.h"
#include "OwnedHandles.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace kestrand {

namespace {

std::string FolderOf(const std::string& path) {
    std::string folder = std::filesystem::path(path).parent_path().string();
    return folder.empty() ? std::string(".") : folder;
}

// Removes the temporary file unless the rename took it.
class TemporaryFile {
public:
    explicit TemporaryFile(std::string path) : path_(std::move(path)) {}
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile() {
        if (!path_.empty()) {
            std::error_code ignored;
            std::filesystem::remove(path_, ignored);
        }
    }
    const std::string& Path() const noexcept { return path_; }
    void Keep() noexcept { path_.clear(); }

private:
    std::string path_;
};

}  // namespace

#ifdef _WIN32

void WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes) {
    const std::string context = "Cannot write " + path;
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE))
            throw SystemError(ERROR_ACCESS_DENIED, context);
        if (attributes & FILE_ATTRIBUTE_READONLY) throw SystemError(ERROR_ACCESS_DENIED, context);
    }
    char tempName[MAX_PATH];
    if (GetTempFileNameA(FolderOf(path).c_str(), "kst", 0, tempName) == 0) RaiseLastSystemError(context);
    TemporaryFile temp(tempName);
    {
        FileHandle file(
            CreateFileA(temp.Path().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.Valid()) RaiseLastSystemError(context);
        while (!bytes.empty()) {
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
            DWORD written = 0;
            if (!WriteFile(file.Get(), bytes.data(), chunk, &written, nullptr)) RaiseLastSystemError(context);
            bytes = bytes.subspan(written);
        }
        if (!FlushFileBuffers(file.Get())) RaiseLastSystemError(context);
        if (!file.Close()) RaiseLastSystemError(context);
    }
    if (!MoveFileExA(temp.Path().c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        RaiseLastSystemError(context);
    }
    temp.Keep();
}

#else

void WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes) {
    const std::string context = "Cannot write " + path;
    mode_t mode = 0;
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0) {
        if (!S_ISREG(existing.st_mode)) throw SystemError(S_ISDIR(existing.st_mode) ? EISDIR : EINVAL, context);
        // A rename would replace even a read-only file; refuse it as opening it for writing would.
        if (::access(path.c_str(), W_OK) != 0) RaiseLastSystemError(context);
        mode = existing.st_mode & 07777;
    } else if (errno != ENOENT) {
        RaiseLastSystemError(context);
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    std::string pattern = FolderOf(path) + "/." + std::filesystem::path(path).filename().string() + ".XXXXXX";
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) RaiseLastSystemError(context);
    TemporaryFile temp(pattern);
    FileDescriptor file(fd);
    if (::fchmod(fd, mode) != 0) RaiseLastSystemError(context);
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            RaiseLastSystemError(context);
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    if (::fsync(fd) != 0) RaiseLastSystemError(context);
    if (!file.Close()) RaiseLastSystemError(context);
    if (::rename(temp.Path().c_str(), path.c_str()) != 0) RaiseLastSystemError(context);
    temp.Keep();
}

#endif

}  // namespace kestrand
