// Mapping and all-or-nothing replacement of a file, for the portable PE backend.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "FileIdentity.h"
#include "FileReplacement.h"
#include "MemoryStream.h"
#include "OwnedHandles.h"
#ifndef _WIN32
#include "MappingGuard.h"
#endif

namespace kestrand::pefile {

// A file's bytes mapped read-only into memory: reading a module touches only the pages it needs
// and copies nothing. The mapping is released with the object.
class MappedFile : public ByteSource {
public:
    // Raises SystemError when the file cannot be opened or mapped, and Error for a path that names
    // no regular file (a pipe is not waited for).
    static std::shared_ptr<const MappedFile> Open(const std::string& path);
    // The same for bytes kept while the file itself is replaced (a module read for its save): on
    // Windows, which refuses to replace a mapped file, they are read into memory instead.
    static std::shared_ptr<const MappedFile> OpenToReplace(const std::string& path);
    ~MappedFile() override;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    std::span<const std::uint8_t> Bytes() const noexcept { return {data_, size_}; }
    // The file as it was when opened: a save from these bytes checks that the path still names it.
    const FileIdentity& Identity() const noexcept { return identity_; }
    // Drops the whole pages inside `bytes` from memory; the mapping is read-only and private, so
    // they are read from the file again when used.
    void Release(std::span<const std::uint8_t> bytes) const noexcept override;
    // Reads the file itself (POSIX); raises SystemError when it cannot, and Error when the file
    // has grown shorter than its mapping since it was opened.
    std::size_t ReadInto(const std::uint8_t* from, std::span<std::uint8_t> into) const override;
    // Runs `read` on the bytes, then makes sure they were the file's: where another program has
    // shortened the file meanwhile (POSIX; what lay past its new end read as zeros), Error saying
    // so is raised in place of what `read` gave or raised.
    void ReadWhole(const std::function<void(std::span<const std::uint8_t> bytes)>& read) const;

private:
    MappedFile() = default;

    const std::uint8_t* data_ = nullptr;  // in the view below; null for an empty file
    std::size_t size_ = 0;
    FileIdentity identity_;
#ifdef _WIN32
    KernelHandle mapping_;  // the section object
    MappedView view_;
    std::vector<std::uint8_t> bytes_;  // OpenToReplace's
#else
    void RequireWhole() const;

    std::string path_;
    FileDescriptor descriptor_;  // kept open for ReadInto
    MappedMemory view_;
    std::unique_ptr<MappingGuard> guard_;  // destroyed before the view is unmapped
#endif
};

// Where a file's new bytes go, front to back; a field written earlier may be set again at the
// end (the checksum, known only when every byte has passed).
class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual void Append(std::span<const std::uint8_t> bytes) = 0;
    // Append for bytes that `source` holds (may be null): a file sink copies them with the
    // source's own reading where it has one.
    virtual void AppendFrom(const ByteSource* source, std::span<const std::uint8_t> bytes) {
        (void)source;
        Append(bytes);
    }
    virtual void Overwrite(std::size_t offset, std::span<const std::uint8_t> bytes) = 0;
    void AppendZeros(std::size_t count);
    std::size_t Size() const noexcept { return size_; }

protected:
    std::size_t size_ = 0;
};

// Collects the bytes in memory.
class VectorSink : public ByteSink {
public:
    void Append(std::span<const std::uint8_t> bytes) override;
    void Overwrite(std::size_t offset, std::span<const std::uint8_t> bytes) override;
    std::vector<std::uint8_t> Take() { return std::move(bytes_); }

private:
    std::vector<std::uint8_t> bytes_;
};

using ContentWriter = std::function<void(ByteSink& sink)>;

// Replaces the content of `path` with what `write` streams, through a FileReplacement (a
// temporary file beside it, put in its place only when complete, a symbolic link written through;
// its owner as `ownerChange` says). `afterTempWritten` (may be empty) runs between the two steps, at
// the last moment before the file is put in place; with `expected`, the replacement is refused
// unless the path still names that file, unchanged. Any failure (one `write` raises included)
// leaves `path` as it was, with no temporary file, and raises. Returns the identity of the file
// now in place.
FileIdentity ReplaceFileAtomically(const std::string& path, const ContentWriter& write,
                                   const std::function<void(const std::string& tempPath)>& afterTempWritten,
                                   const FileIdentity* expected = nullptr,
                                   OwnerChange ownerChange = OwnerChange::Refuse);
// The same with the content given whole.
void ReplaceFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes,
                           const std::function<void(const std::string& tempPath)>& afterTempWritten);

}  // namespace kestrand::pefile
