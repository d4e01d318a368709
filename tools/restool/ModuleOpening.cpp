// Opening the file a command works on, refusing what is no regular file before anything reads it.
#include <filesystem>

#include "Commands.h"
#include "ResourceModule.h"
#include "WholeFile.h"

namespace kestrand::restool {

void RequireRegularFile(const std::string& path) {
    if (path.empty()) throw UsageError{"FILE must not be empty"};
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (error || status.type() == std::filesystem::file_type::not_found ||
        status.type() == std::filesystem::file_type::regular) {
        return;
    }
    throw Error(path + ": " + NonRegularFileKind(path) + ", not a module or resource file");
}

void OpenModule(TResourceModule& module, const std::string& path) {
    RequireRegularFile(path);
    module.SetFileName(path);
}

}  // namespace kestrand::restool
