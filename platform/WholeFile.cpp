#include "WholeFile.h"

#include <filesystem>

#include "Errors.h"
#include "OwnedHandles.h"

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

std::string NonRegularFileKind(const std::string& path) {
    std::error_code error;
    switch (std::filesystem::status(path, error).type()) {
    case std::filesystem::file_type::directory: return "a folder";
    case std::filesystem::file_type::fifo: return "a pipe";
    case std::filesystem::file_type::character: return "a character device";
    case std::filesystem::file_type::block: return "a block device";
    case std::filesystem::file_type::socket: return "a socket";
    default: return "not a regular file";
    }
}

#ifdef _WIN32

bool NamesExistingFile(const std::string& path) {
    if (path.empty()) return false;
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::vector<std::uint8_t> ReadWholeFile(const std::string& path) {
    FileHandle file(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) RaiseLastSystemError("Cannot open " + path);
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

void RefuseNonRegularFile(const struct stat& info, const std::string& path) {
    if (S_ISDIR(info.st_mode)) throw SystemError(EISDIR, "Cannot read " + path);
    if (!S_ISREG(info.st_mode))
        throw Error("Cannot read " + path + ": " + NonRegularFileKind(path) + ", not a regular file");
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
