// Opening the file a command works on, refusing what is no regular file before anything reads it.
#include <filesystem>

#include "Commands.h"
#include "ResourceModule.h"
#include "TextConvert.h"
#include "WholeFile.h"

namespace kestrand::restool {

namespace {
// What a path that is no regular file names, said in the refusal.
const char* FileKind(std::filesystem::file_type type) {
    switch (type) {
    case std::filesystem::file_type::directory: return "a folder";
    case std::filesystem::file_type::fifo: return "a pipe";
    case std::filesystem::file_type::character: return "a character device";
    case std::filesystem::file_type::block: return "a block device";
    case std::filesystem::file_type::socket: return "a socket";
    default: return "not a regular file";
    }
}
}  // namespace

void RequireRegularFile(const std::string& path) {
    if (path.empty()) throw UsageError{"FILE must not be empty"};
    std::error_code error;
    const auto status = std::filesystem::status(FileSystemPath(path), error);
    if (error || status.type() == std::filesystem::file_type::not_found ||
        status.type() == std::filesystem::file_type::regular) {
        return;
    }
    throw Error(path + ": " + FileKind(status.type()) + ", not a module or resource file");
}

void OpenModule(TResourceModule& module, const std::string& path) {
    RequireRegularFile(path);
    module.SetFileName(path);
}

}  // namespace kestrand::restool
