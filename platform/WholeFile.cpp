#include "WholeFile.h"

#include "Errors.h"
#include "OwnedHandles.h"
#include "TextConvert.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#endif

namespace kestrand {

namespace {

[[noreturn]] void RaiseTooLarge(const std::string& path) {
    throw Error("Cannot read " + path + ": the file is larger than 2 GiB");
}

}  // namespace

void RaiseShortenedWhileRead(const std::string& path) {
    throw Error("Cannot read " + path + ": another program has shortened the file while it was read");
}

#ifdef _WIN32

bool NamesExistingFile(const std::string& path) {
    if (path.empty()) return false;
    const DWORD attributes = GetFileAttributesW(SystemText(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

namespace {
// The file's bytes, and its identity where `identity` is given (asked of the system only then).
std::vector<std::uint8_t> ReadOpenedFile(const std::string& path, FileIdentity* identity) {
    FileHandle file(CreateFileW(SystemText(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) RaiseLastSystemError("Cannot open " + path);
    if (identity != nullptr) *identity = IdentityOfOpenFile(file.Get(), path);
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.Get(), &size)) RaiseLastSystemError("Cannot read " + path);
    if (static_cast<unsigned long long>(size.QuadPart) > kMaxWholeFileSize) RaiseTooLarge(path);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size.QuadPart));
    std::size_t done = 0;
    while (done < bytes.size()) {
        DWORD got = 0;
        if (!ReadFile(file.Get(), bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &got, nullptr))
            RaiseLastSystemError("Cannot read " + path);
        if (got == 0) RaiseShortenedWhileRead(path);
        done += got;
    }
    return bytes;
}
}  // namespace

std::vector<std::uint8_t> ReadWholeFile(const std::string& path) { return ReadOpenedFile(path, nullptr); }

std::vector<std::uint8_t> ReadWholeFile(const std::string& path, FileIdentity& identity) {
    return ReadOpenedFile(path, &identity);
}

#else

bool NamesExistingFile(const std::string& path) {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

namespace {
// What a stat's mode names, said for a refusal of anything but a regular file. (Taken from the
// mode, not std::filesystem, which would bring its whole library into every Windows program.)
const char* NonRegularFileKind(mode_t mode) {
    if (S_ISFIFO(mode)) return "a pipe";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}
}  // namespace

void RefuseNonRegularFile(const struct stat& info, const std::string& path) {
    if (S_ISDIR(info.st_mode)) throw SystemError(EISDIR, "Cannot read " + path);
    if (!S_ISREG(info.st_mode))
        throw Error("Cannot read " + path + ": " + NonRegularFileKind(info.st_mode) + ", not a regular file");
}

std::vector<std::uint8_t> ReadWholeFile(const std::string& path) {
    // Refused before the open where the path shows it already; the open does not wait for a pipe's
    // writer, and what it opened is checked again.
    struct stat info {};
    if (::stat(path.c_str(), &info) == 0) RefuseNonRegularFile(info, path);
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!file.Valid()) RaiseLastSystemError("Cannot open " + path);
    if (::fstat(file.Get(), &info) != 0) RaiseLastSystemError("Cannot read " + path);
    RefuseNonRegularFile(info, path);
    if (static_cast<unsigned long long>(info.st_size) > kMaxWholeFileSize) RaiseTooLarge(path);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::read(file.Get(), bytes.data() + done, bytes.size() - done);
        if (got < 0) {
            if (errno == EINTR) continue;
            RaiseLastSystemError("Cannot read " + path);
        }
        if (got == 0) RaiseShortenedWhileRead(path);
        done += static_cast<std::size_t>(got);
    }
    return bytes;
}

#endif

}  // namespace kestrand
