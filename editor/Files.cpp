#include "Files.h"

#include <windows.h>

#include <vector>

#include "ByteReader.h"
#include "Errors.h"
#include "WholeFile.h"

namespace kestrand::editor {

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
    const std::vector<std::uint8_t> bytes = ReadWholeFile(path);
    ByteReader reader(bytes, "text file");
    const auto text = reader.Bytes(reader.Size());
    return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

}  // namespace kestrand::editor
