// Module files without the Windows resource API: the portable PE reader and writer stand in for
// the system's enumeration and update functions.
#ifndef _WIN32

#include <cerrno>
#include <fstream>
#include <iterator>

#include "Errors.h"
#include "ModuleFileAccess.h"
#include "PeImage.h"

namespace kestrand {

void ReadModuleResources(const std::string& path, const ModuleResourceSink& sink) {
    for (const RawResource& resource : ReadPeFileResources(path)) {
        sink(resource.type, resource.name, resource.language, resource.data);
    }
}

void WriteModuleResources(const std::string& path, const std::vector<RawResource>& resources) {
    WritePeFileResources(path, resources);
}

bool SystemUpdateFunctionsFound() { return true; }

std::vector<std::uint8_t> ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw SystemError(static_cast<std::uint32_t>(errno), "Cannot open file \"" + path + "\"");
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) throw SystemError(static_cast<std::uint32_t>(errno), "Cannot read file \"" + path + "\"");
    return bytes;
}

}  // namespace kestrand

#endif
