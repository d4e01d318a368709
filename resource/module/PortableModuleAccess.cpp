// Module files without the Windows resource API: the portable PE reader and writer stand in for
// the system's enumeration and update functions.

#include <memory>

#include "ModuleFileAccess.h"
#include "PeFile.h"
#include "PeImage.h"
#include "PeWriter.h"

namespace kestrand {

OpenedModuleFile ReadPeModuleResources(const std::string& path, const ModuleResourceSink& sink) {
    std::shared_ptr<const pefile::MappedFile> file = pefile::MappedFile::Open(path);
    file->ReadWhole([&](std::span<const std::uint8_t> image) {
        ForEachPeResource(
            image, [&](const TResourceId& type, const TResourceId& name, std::uint16_t language,
                       std::span<const std::uint8_t> data, const std::shared_ptr<const ByteSource>& assembled) {
                // The bytes are shared until changed: those of the file, and those the reader completed
                // with the loader's zeros (one buffer for every entry that names them).
                if (data.empty()) {
                    sink(type, name, language, ResourceBytes(data));
                } else if (assembled) {
                    sink(type, name, language, ResourceBytes(std::make_shared<TMemoryStream>(data, assembled)));
                } else {
                    sink(type, name, language, ResourceBytes(std::make_shared<TMemoryStream>(data, file)));
                }
            });
    });
    return OpenedModuleFile{file->Identity(), file};
}

#ifndef _WIN32

OpenedModuleFile ReadModuleResources(const std::string& path, const ModuleResourceSink& sink) {
    return ReadPeModuleResources(path, sink);
}

void WriteModuleResources(const std::string& path, std::span<const ResourceToWrite> resources, OpenedModuleFile* opened,
                          OwnerChange ownerChange) {
    // The new file is made of the one that was read, never of what the path names by now.
    if (opened != nullptr && opened->image) {
        opened->identity = WritePeFileResources(*opened->image, opened->identity, path, resources, {}, ownerChange);
    } else {
        WritePeFileResources(path, resources, ownerChange);
    }
}

bool SystemUpdateFunctionsFound() { return true; }

#endif

}  // namespace kestrand
