// Module files through the portable PE reader and writer, in every build: the portable backend
// (portable/PortableBackend.cpp), and what the Windows builds' tests compare with the system's API.

#include <memory>

#include "ModuleFileAccess.h"
#include "PeFile.h"
#include "PeImage.h"
#include "PeWriter.h"

namespace kestrand {

OpenedModuleFile ReadPeModuleResources(const std::string& path, const ModuleResourceSink& sink) {
    // The module keeps the bytes until its save replaces the file.
    std::shared_ptr<const pefile::MappedFile> file = pefile::MappedFile::OpenToReplace(path);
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

void WritePeModuleResources(const std::string& path, std::span<const ResourceToWrite> resources,
                            OpenedModuleFile* opened, OwnerChange ownerChange) {
    // The new file is made of the one that was read, never of what the path names by now.
    if (opened != nullptr && opened->image) {
        opened->identity = WritePeFileResources(*opened->image, opened->identity, path, resources, {}, ownerChange);
    } else {
        WritePeFileResources(path, resources, ownerChange);
    }
}

}  // namespace kestrand
