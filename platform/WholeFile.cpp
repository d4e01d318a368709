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

#ifdef _WIN32

bool NamesExistingFile(const std::string& path) {
    if (path.empty()) return false;
    const DWORD attributes = GetFileAttributesW(SystemText(path).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::vector<std::uint8_t> ReadWholeFile(const std::string& path) {
    FileIdentity identity;
    return ReadWholeFile(path, identity);
}

std::vector<std::uint8_t> ReadWholeFile(const std::string& path, FileIdentity& identity) {
    FileHandle file(CreateFileW(SystemText(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) RaiseLastSystemError("Cannot open " + path);
    identity = IdentityOfOpenFile(file.Get(), path);
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.Get(), &size)) RaiseLastSystemError("Cannot read " + path);
    if (static_cast<unsigned long long>(size.QuadPart) > kMaxWholeFileSize) RaiseTooLarge(path);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size.QuadPart));
    std::size_t done = 0;
    while (done < bytes.size()) {
        DWORD got = 0;
        if (!ReadFile(file.Get(), bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &got, nullptr))
            RaiseLastSystemError("Cannot read " + path);
        if (got == 0) break;  // the file shrank meanwhile
        done += got;
    }
    bytes.resize(done);
    return bytes;
}

#else

bool NamesExistingFile(const std::string& path) {
    struct stat info {};
    return !path.empty() && ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::vector<std::uint8_t> ReadWholeFile(const std::string& path) {
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!file.Valid()) RaiseLastSystemError("Cannot open " + path);
    struct stat info {};
    if (::fstat(file.Get(), &info) != 0) RaiseLastSystemError("Cannot read " + path);
    // A folder opens, but reading it fails; say so rather than give no bytes.
    if (!S_ISREG(info.st_mode)) throw SystemError(EISDIR, "Cannot read " + path);
    if (static_cast<unsigned long long>(info.st_size) > kMaxWholeFileSize) RaiseTooLarge(path);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(info.st_size));
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t got = ::read(file.Get(), bytes.data() + done, bytes.size() - done);
        if (got < 0) {
            if (errno == EINTR) continue;
            RaiseLastSystemError("Cannot read " + path);
        }
        if (got == 0) break;  // the file shrank meanwhile
        done += static_cast<std::size_t>(got);
    }
    bytes.resize(done);
    return bytes;
}

#endif

}  // namespace kestrand
