#include "OutputFile.h"

#include <filesystem>
#include <fstream>

#include "Errors.h"
#include "PeFile.h"

namespace kestrand::restool {

void WriteOutputFile(const std::string& path, std::span<const std::uint8_t> bytes, const std::string& module) {
    std::error_code error;
    bool existed = std::filesystem::exists(path, error);
    if (existed && std::filesystem::equivalent(path, module, error)) {
        throw Error(path + ": is the module itself; choose another output file");
    }
    if (!existed) {
        // The replacement takes its permissions from the file it replaces: start from an empty one.
        std::ofstream created(path, std::ios::binary);
        if (!created) throw Error("Cannot create " + path);
    }
    try {
        pefile::ReplaceFileAtomically(path, bytes, {});
    } catch (...) {
        if (!existed) std::filesystem::remove(path, error);
        throw;
    }
}

}  // namespace kestrand::restool
