#include "Files.h"

#include <windows.h>

#include <memory>
#include <vector>

#include "ByteReader.h"
#include "Errors.h"

namespace kestrand::editor {

namespace {
struct FileCloser {
    void operator()(HANDLE file) const noexcept { CloseHandle(file); }
};
using FileHandle = std::unique_ptr<void, FileCloser>;
}  // namespace

bool NamesExistingFile(const std::string& path) {
    if (path.empty()) return false;
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

std::string ProgramFolder() {
    std::vector<char> buffer(MAX_PATH);
    for (;;) {
        const DWORD length = GetModuleFileNameA(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0) RaiseLastSystemError();
        if (length < buffer.size()) {
            const std::string path(buffer.data(), length);
            const auto slash = path.find_last_of('\\');
            return slash == std::string::npos ? std::string() : path.substr(0, slash);
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::string ReadTextFile(const std::string& path) {
    HANDLE raw = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
    if (raw == INVALID_HANDLE_VALUE) RaiseLastSystemError();
    FileHandle file(raw);
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.get(), &size)) RaiseLastSystemError();
    if (size.QuadPart > 0x7FFFFFFF) throw Error("The file " + path + " is too large.");
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size.QuadPart));
    std::size_t done = 0;
    while (done < bytes.size()) {
        DWORD got = 0;
        if (!ReadFile(file.get(), bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &got, nullptr))
            RaiseLastSystemError();
        if (got == 0) break;
        done += got;
    }
    ByteReader reader(std::span<const std::uint8_t>(bytes.data(), done), "text file");
    const auto text = reader.Bytes(reader.Size());
    return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

}  // namespace kestrand::editor
