#include "FileIdentity.h"

#include "Errors.h"
#include "OwnedHandles.h"
#include "TextConvert.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#endif

namespace kestrand {

#ifdef _WIN32

FileIdentity IdentityOfOpenFile(HANDLE file, const std::string& path) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file, &info)) RaiseLastSystemError("Cannot read " + path);
    FileIdentity identity;
    identity.device = info.dwVolumeSerialNumber;
    identity.index = (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow;
    identity.size = (std::uint64_t{info.nFileSizeHigh} << 32) | info.nFileSizeLow;
    identity.modified = static_cast<std::int64_t>((std::uint64_t{info.ftLastWriteTime.dwHighDateTime} << 32) |
                                                  info.ftLastWriteTime.dwLowDateTime);
    return identity;
}

FileIdentity IdentityOfPath(const std::string& path) {
    // Opened for neither reading nor writing: any other program's sharing allows it.
    FileHandle file(CreateFileW(SystemText(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.Valid()) RaiseLastSystemError("Cannot open " + path);
    return IdentityOfOpenFile(file.Get(), path);
}

#else

namespace {
FileIdentity FromStat(const struct stat& info) {
    FileIdentity identity;
    identity.device = static_cast<std::uint64_t>(info.st_dev);
    identity.index = static_cast<std::uint64_t>(info.st_ino);
    identity.size = static_cast<std::uint64_t>(info.st_size);
    identity.modified = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    identity.changed = static_cast<std::int64_t>(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
    return identity;
}
}  // namespace

FileIdentity IdentityOfOpenFile(int descriptor, const std::string& path) {
    struct stat info {};
    if (::fstat(descriptor, &info) != 0) RaiseLastSystemError("Cannot read " + path);
    return FromStat(info);
}

FileIdentity IdentityOfPath(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) RaiseLastSystemError("Cannot open " + path);
    return FromStat(info);
}

#endif

void RequireSameFile(const std::string& path, const FileIdentity& expected) {
    if (IdentityOfPath(path) != expected) RaiseChangedSinceRead(path);
}

void RaiseChangedSinceRead(const std::string& path) {
    throw Error("Cannot write " + path +
                ": another program has replaced or changed the file since it was read; nothing was written");
}

}  // namespace kestrand
