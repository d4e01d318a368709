#include "PeFile.h"

#include <algorithm>
#include <filesystem>
#include <utility>

#include "Errors.h"
#include "OwnedHandles.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#endif

namespace kestrand::pefile {

namespace {

std::string FolderOf(const std::string& path) {
    std::string folder = std::filesystem::path(path).parent_path().string();
    return folder.empty() ? std::string(".") : folder;
}

// Deletes the temporary file unless the rename took it.
class TempFile {
public:
    explicit TempFile(std::string path) : path_(std::move(path)) {}
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
    ~TempFile() {
        if (path_.empty()) return;
#ifdef _WIN32
        DeleteFileA(path_.c_str());
#else
        ::unlink(path_.c_str());
#endif
    }
    const std::string& Path() const { return path_; }
    void Release() { path_.clear(); }

private:
    std::string path_;
};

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

void WriteAll(HANDLE handle, std::span<const std::uint8_t> bytes, const std::string& path) {
    while (!bytes.empty()) {
        DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1u << 30));
        DWORD written = 0;
        if (!WriteFile(handle, bytes.data(), chunk, &written, nullptr)) RaiseLastSystemError("Cannot write " + path);
        bytes = bytes.subspan(written);
    }
}

void WriteAllAt(HANDLE handle, std::size_t offset, std::span<const std::uint8_t> bytes, const std::string& path) {
    LARGE_INTEGER position{};
    position.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(handle, position, nullptr, FILE_BEGIN)) RaiseLastSystemError("Cannot write " + path);
    WriteAll(handle, bytes, path);
    position.QuadPart = 0;
    if (!SetFilePointerEx(handle, position, nullptr, FILE_END)) RaiseLastSystemError("Cannot write " + path);
}

HANDLE OpenForReading(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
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
    if (size == 0) return mapped;  // an empty file cannot be mapped
    KernelHandle mapping(CreateFileMappingA(file.Get(), nullptr, PAGE_READONLY, 0, 0, nullptr));
    if (!mapping.Valid()) RaiseLastSystemError("Cannot read " + path);
    void* view = MapViewOfFile(mapping.Get(), FILE_MAP_READ, 0, 0, 0);
    if (view == nullptr) RaiseLastSystemError("Cannot read " + path);
    mapped->data_ = static_cast<const std::uint8_t*>(view);
    mapped->size_ = size;
    mapped->mapping_ = mapping.Release();
    return mapped;
}

MappedFile::~MappedFile() {
    if (data_ != nullptr) UnmapViewOfFile(data_);
    if (mapping_ != nullptr) CloseHandle(mapping_);
}

// The system trims a process's mapped file pages itself.
void MappedFile::Release(std::span<const std::uint8_t>) const noexcept {}

// Windows keeps no handle open: the bytes are read through the view.
std::size_t MappedFile::ReadInto(const std::uint8_t*, std::span<std::uint8_t>) const { return 0; }

void ReplaceFileAtomically(const std::string& path, const ContentWriter& write,
                           const std::function<void(const std::string& tempPath)>& afterTempWritten) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) RaiseLastSystemError("Cannot open " + path);
    if (attributes & FILE_ATTRIBUTE_READONLY) throw SystemError(ERROR_ACCESS_DENIED, "Cannot write " + path);
    {
        // Refuse a file that cannot be opened for writing (in use, no right) before doing anything.
        FileHandle probe(CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!probe.Valid()) RaiseLastSystemError("Cannot write " + path);
    }
    char tempName[MAX_PATH];
    if (GetTempFileNameA(FolderOf(path).c_str(), "kst", 0, tempName) == 0)
        RaiseLastSystemError("Cannot create a temporary file beside " + path);
    TempFile temp(tempName);
    {
        FileHandle file(
            CreateFileA(temp.Path().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file.Valid()) RaiseLastSystemError("Cannot write " + path);
        BufferedFileSink sink([&](std::span<const std::uint8_t> bytes) { WriteAll(file.Get(), bytes, path); },
                              [&](std::size_t offset, std::span<const std::uint8_t> bytes) {
                                  WriteAllAt(file.Get(), offset, bytes, path);
                              });
        write(sink);
        sink.Flush();
        if (!FlushFileBuffers(file.Get())) RaiseLastSystemError("Cannot write " + path);
        if (!file.Close()) RaiseLastSystemError("Cannot write " + path);
    }
    constexpr DWORD kKeptAttributes =
        FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;
    DWORD kept = attributes & kKeptAttributes;
    SetFileAttributesA(temp.Path().c_str(), kept != 0 ? kept : FILE_ATTRIBUTE_NORMAL);
    if (afterTempWritten) afterTempWritten(temp.Path());
    if (!MoveFileExA(temp.Path().c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        RaiseLastSystemError("Cannot replace " + path);
    temp.Release();
}

#else  // POSIX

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

int OpenForReading(const std::string& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) RaiseLastSystemError("Cannot open " + path);
    return fd;
}

std::size_t SizeOf(const FileDescriptor& file, const std::string& path) {
    struct stat info {};
    if (::fstat(file.Get(), &info) != 0) RaiseLastSystemError("Cannot read " + path);
    if (!S_ISREG(info.st_mode)) throw SystemError(EISDIR, "Cannot read " + path);
    return static_cast<std::size_t>(info.st_size);
}

void WriteAllAt(int fd, std::size_t offset, std::span<const std::uint8_t> bytes, const std::string& path) {
    while (!bytes.empty()) {
        ssize_t written = ::pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset));
        if (written < 0) {
            if (errno == EINTR) continue;
            RaiseLastSystemError("Cannot write " + path);
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
        offset += static_cast<std::size_t>(written);
    }
}

}  // namespace

std::shared_ptr<const MappedFile> MappedFile::Open(const std::string& path) {
    FileDescriptor file(OpenForReading(path));
    const std::size_t size = SizeOf(file, path);
    std::shared_ptr<MappedFile> mapped(new MappedFile());
    if (size == 0) return mapped;  // an empty file cannot be mapped
    void* view = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file.Get(), 0);
    if (view == MAP_FAILED) RaiseLastSystemError("Cannot read " + path);
    mapped->data_ = static_cast<const std::uint8_t*>(view);
    mapped->size_ = size;
    mapped->descriptor_ = file.Release();
    return mapped;
}

MappedFile::~MappedFile() {
    if (data_ != nullptr) ::munmap(const_cast<std::uint8_t*>(data_), size_);
    if (descriptor_ >= 0) ::close(descriptor_);
}

std::size_t MappedFile::ReadInto(const std::uint8_t* from, std::span<std::uint8_t> into) const {
    const auto at = reinterpret_cast<std::uintptr_t>(from);
    const auto base = reinterpret_cast<std::uintptr_t>(data_);
    if (descriptor_ < 0 || at < base || at - base >= size_) return 0;
    const std::size_t offset = at - base;
    const std::size_t wanted = std::min(into.size(), size_ - offset);
    std::size_t done = 0;
    while (done < wanted) {
        const ssize_t got = ::pread(descriptor_, into.data() + done, wanted - done, static_cast<off_t>(offset + done));
        if (got < 0) {
            if (errno == EINTR) continue;
            RaiseLastSystemError("Cannot read an opened file again");
        }
        if (got == 0) throw Error("An opened file has grown shorter since it was opened");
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

void ReplaceFileAtomically(const std::string& path, const ContentWriter& write,
                           const std::function<void(const std::string& tempPath)>& afterTempWritten) {
    struct stat original {};
    if (::stat(path.c_str(), &original) != 0) RaiseLastSystemError("Cannot open " + path);
    // A rename would replace even a read-only file; refuse it as opening it for update would.
    if (::access(path.c_str(), W_OK) != 0) RaiseLastSystemError("Cannot write " + path);

    std::string pattern = FolderOf(path) + "/." + std::filesystem::path(path).filename().string() + ".XXXXXX";
    int fd = ::mkstemp(pattern.data());
    if (fd < 0) RaiseLastSystemError("Cannot create a temporary file beside " + path);
    TempFile temp(pattern);
    FileDescriptor file(fd);
    if (::fchmod(fd, original.st_mode & 07777) != 0) RaiseLastSystemError("Cannot write " + path);
    BufferedFileSink sink(
        [&](std::span<const std::uint8_t> bytes) { WriteAll(fd, bytes, path); },
        [&](std::size_t offset, std::span<const std::uint8_t> bytes) { WriteAllAt(fd, offset, bytes, path); });
    write(sink);
    sink.Flush();
    if (::fsync(fd) != 0) RaiseLastSystemError("Cannot write " + path);
    if (!file.Close()) RaiseLastSystemError("Cannot write " + path);
    if (afterTempWritten) afterTempWritten(temp.Path());
    if (::rename(temp.Path().c_str(), path.c_str()) != 0) RaiseLastSystemError("Cannot replace " + path);
    temp.Release();
}

#endif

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
