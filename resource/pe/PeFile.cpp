#include "PeFile.h"

#include <algorithm>
#include <utility>

#include "Errors.h"
#include "FileReplacement.h"
#include "OwnedHandles.h"
#include "WholeFile.h"

#ifdef _WIN32
#include <windows.h>

#include "TextConvert.h"
#else
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#endif

namespace kestrand::pefile {

namespace {

// Gathers small pieces into large writes; big pieces go straight through.
class BufferedFileSink : public ByteSink {
public:
    using RawWrite = std::function<void(std::span<const std::uint8_t> bytes)>;
    using RawWriteAt = std::function<void(std::size_t offset, std::span<const std::uint8_t> bytes)>;
    BufferedFileSink(RawWrite write, RawWriteAt writeAt) : write_(std::move(write)), writeAt_(std::move(writeAt)) {
        buffer_.reserve(kCapacity);
    }

    void Append(std::span<const std::uint8_t> bytes) override {
        size_ += bytes.size();
        if (buffer_.size() + bytes.size() > kCapacity) Flush();
        if (bytes.size() >= kCapacity) {
            write_(bytes);
            return;
        }
        buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
    }

    // A large module's bytes reach the file through a window the source reads into, not through
    // its mapping: on some machines every page brought into a mapping costs more than the copy.
    void AppendFrom(const ByteSource* source, std::span<const std::uint8_t> bytes) override {
        while (source != nullptr && !bytes.empty()) {
            const std::span<const std::uint8_t> read = window_.Read(*source, bytes.data(), bytes.size());
            if (read.empty()) break;
            Append(read);
            bytes = bytes.subspan(read.size());
        }
        Append(bytes);
    }

    void Overwrite(std::size_t offset, std::span<const std::uint8_t> bytes) override {
        Flush();
        writeAt_(offset, bytes);
    }

    void Flush() {
        if (buffer_.empty()) return;
        write_(buffer_);
        buffer_.clear();
    }

private:
    // The last stretch a source read: the next pieces mostly lie in it.
    class ReadWindow {
    public:
        // The start of the `length` bytes at `from`, read through the source; empty when the
        // source cannot read them so.
        std::span<const std::uint8_t> Read(const ByteSource& source, const std::uint8_t* from, std::size_t length) {
            const auto at = reinterpret_cast<std::uintptr_t>(from);
            const auto start = reinterpret_cast<std::uintptr_t>(start_);
            if (&source != source_ || at < start || at - start >= filled_) {
                if (bytes_.empty()) bytes_.resize(kCapacity);
                source_ = nullptr;
                filled_ = source.ReadInto(from, bytes_);
                if (filled_ == 0) return {};
                source_ = &source;
                start_ = from;
            }
            const std::size_t offset = at - reinterpret_cast<std::uintptr_t>(start_);
            return std::span<const std::uint8_t>(bytes_).subspan(offset, std::min(length, filled_ - offset));
        }

    private:
        const ByteSource* source_ = nullptr;
        const std::uint8_t* start_ = nullptr;
        std::size_t filled_ = 0;
        std::vector<std::uint8_t> bytes_;
    };

    static constexpr std::size_t kCapacity = 1 << 20;
    RawWrite write_;
    RawWriteAt writeAt_;
    std::vector<std::uint8_t> buffer_;
    ReadWindow window_;
};

#ifdef _WIN32

HANDLE OpenForReading(const std::string& path) {
    HANDLE file = CreateFileW(SystemText(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) RaiseLastSystemError("Cannot open " + path);
    return file;
}

std::size_t SizeOf(const FileHandle& file, const std::string& path) {
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.Get(), &size)) RaiseLastSystemError("Cannot read " + path);
    if (static_cast<unsigned long long>(size.QuadPart) > SIZE_MAX / 2) throw SystemError(ERROR_NOT_ENOUGH_MEMORY, path);
    return static_cast<std::size_t>(size.QuadPart);
}

}  // namespace

std::shared_ptr<const MappedFile> MappedFile::Open(const std::string& path) {
    // Others may read the file but not change it while it is mapped.
    FileHandle file(OpenForReading(path));
    const std::size_t size = SizeOf(file, path);
    std::shared_ptr<MappedFile> mapped(new MappedFile());
    mapped->identity_ = IdentityOfOpenFile(file.Get(), path);
    if (size == 0) return mapped;  // an empty file cannot be mapped
    KernelHandle mapping(CreateFileMappingA(file.Get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
    if (!mapping.Valid()) RaiseLastSystemError("Cannot read " + path);
    MappedView view(MapViewOfFile(mapping.Get(), FILE_MAP_READ, 0, 0, 0));
    if (!view.Valid()) RaiseLastSystemError("Cannot read " + path);
    mapped->data_ = static_cast<const std::uint8_t*>(view.Get());
    mapped->size_ = size;
    mapped->mapping_ = std::move(mapping);
    mapped->view_ = std::move(view);
    return mapped;
}

std::shared_ptr<const MappedFile> MappedFile::OpenToReplace(const std::string& path) {
    std::shared_ptr<MappedFile> read(new MappedFile());
    read->bytes_ = ReadWholeFile(path, read->identity_);
    read->data_ = read->bytes_.data();
    read->size_ = read->bytes_.size();
    return read;
}

MappedFile::~MappedFile() = default;

// The system trims a process's mapped file pages itself.
void MappedFile::Release(std::span<const std::uint8_t>) const noexcept {}

// Windows keeps no handle open: the bytes are read through the view (or are in memory).
std::size_t MappedFile::ReadInto(const std::uint8_t*, std::span<std::uint8_t>) const { return 0; }

// Nobody shortens a mapped file on Windows.
void MappedFile::ReadWhole(const std::function<void(std::span<const std::uint8_t> bytes)>& read) const {
    read(Bytes());
}

#else  // POSIX

// Without waiting for a pipe's writer: what is opened is refused unless it is a regular file.
int OpenForReading(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) RaiseLastSystemError("Cannot open " + path);
    return fd;
}

std::size_t SizeOf(const FileDescriptor& file, const std::string& path) {
    struct stat info {};
    if (::fstat(file.Get(), &info) != 0) RaiseLastSystemError("Cannot read " + path);
    RefuseNonRegularFile(info, path);
    return static_cast<std::size_t>(info.st_size);
}

}  // namespace

std::shared_ptr<const MappedFile> MappedFile::Open(const std::string& path) {
    FileDescriptor file(OpenForReading(path));
    const std::size_t size = SizeOf(file, path);
    std::shared_ptr<MappedFile> mapped(new MappedFile());
    mapped->identity_ = IdentityOfOpenFile(file.Get(), path);
    mapped->path_ = path;
    if (size == 0) return mapped;  // an empty file cannot be mapped
    void* view = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file.Get(), 0);
    if (view == MAP_FAILED) RaiseLastSystemError("Cannot read " + path);
    mapped->view_ = MappedMemory({view, size});
    mapped->data_ = static_cast<const std::uint8_t*>(view);
    mapped->size_ = size;
    mapped->guard_ = std::make_unique<MappingGuard>(mapped->Bytes(), path);
    mapped->descriptor_ = std::move(file);
    return mapped;
}

// Shortened when a page past the file's new end was read (as zeros), or when the file ends before
// the mapping now: the bytes of its last page past the end read as zeros without a fault.
void MappedFile::RequireWhole() const {
    if (!guard_) return;
    struct stat info {};
    if (::fstat(descriptor_.Get(), &info) != 0) RaiseLastSystemError("Cannot read " + path_);
    if (guard_->Lost() || static_cast<std::uint64_t>(info.st_size) < size_) RaiseShortenedWhileRead(path_);
}

void MappedFile::ReadWhole(const std::function<void(std::span<const std::uint8_t> bytes)>& read) const {
    try {
        read(Bytes());
    } catch (...) {
        RequireWhole();
        throw;
    }
    RequireWhole();
}

MappedFile::~MappedFile() = default;

std::size_t MappedFile::ReadInto(const std::uint8_t* from, std::span<std::uint8_t> into) const {
    const auto at = reinterpret_cast<std::uintptr_t>(from);
    const auto base = reinterpret_cast<std::uintptr_t>(data_);
    if (!descriptor_.Valid() || at < base || at - base >= size_) return 0;
    const std::size_t offset = at - base;
    const std::size_t wanted = std::min(into.size(), size_ - offset);
    std::size_t done = 0;
    while (done < wanted) {
        const ssize_t got =
            ::pread(descriptor_.Get(), into.data() + done, wanted - done, static_cast<off_t>(offset + done));
        if (got < 0) {
            if (errno == EINTR) continue;
            RaiseLastSystemError("Cannot read " + path_);
        }
        if (got == 0) RaiseShortenedWhileRead(path_);
        done += static_cast<std::size_t>(got);
    }
    return done;
}

void MappedFile::Release(std::span<const std::uint8_t> bytes) const noexcept {
    const auto start = reinterpret_cast<std::uintptr_t>(bytes.data());
    const auto base = reinterpret_cast<std::uintptr_t>(data_);
    if (bytes.empty() || start < base || start - base > size_ || bytes.size() > size_ - (start - base)) return;
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const std::uintptr_t first = (start + page - 1) / page * page;
    const std::uintptr_t end = (start + bytes.size()) / page * page;
    if (first < end) ::madvise(reinterpret_cast<void*>(first), end - first, MADV_DONTNEED);
}

#endif

#ifndef _WIN32
// A rename may replace a mapped file here: the mapping keeps the file that was read.
std::shared_ptr<const MappedFile> MappedFile::OpenToReplace(const std::string& path) { return Open(path); }
#endif

FileIdentity ReplaceFileAtomically(const std::string& path, const ContentWriter& write,
                                   const std::function<void(const std::string& tempPath)>& afterTempWritten,
                                   const FileIdentity* expected, OwnerChange ownerChange) {
    FileReplacement replacement(path, FileReplacement::IfMissing::Refuse, ownerChange);
    BufferedFileSink sink(
        [&](std::span<const std::uint8_t> bytes) { replacement.Write(bytes); },
        [&](std::size_t offset, std::span<const std::uint8_t> bytes) { replacement.WriteAt(offset, bytes); });
    write(sink);
    sink.Flush();
    return replacement.Commit(expected, afterTempWritten);
}

void ReplaceFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes,
                           const std::function<void(const std::string& tempPath)>& afterTempWritten) {
    ReplaceFileAtomically(
        path, [bytes](ByteSink& sink) { sink.Append(bytes); }, afterTempWritten);
}

void ByteSink::AppendZeros(std::size_t count) {
    static constexpr std::uint8_t kZeros[4096] = {};
    while (count > 0) {
        std::size_t chunk = std::min(count, sizeof kZeros);
        Append(std::span(kZeros, chunk));
        count -= chunk;
    }
}

void VectorSink::Append(std::span<const std::uint8_t> bytes) {
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    size_ += bytes.size();
}

void VectorSink::Overwrite(std::size_t offset, std::span<const std::uint8_t> bytes) {
    std::copy(bytes.begin(), bytes.end(), bytes_.begin() + static_cast<std::ptrdiff_t>(offset));
}

}  // namespace kestrand::pefile
