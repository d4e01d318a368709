// Module files without the Windows resource API: the portable PE reader and writer stand in for
// the system's enumeration and update functions.

#include <functional>
#include <memory>

#include "ModuleFileAccess.h"
#include "PeFile.h"
#include "PeImage.h"

namespace kestrand {

OpenedModuleFile ReadPeModuleResources(const std::string& path, const ModuleResourceSink& sink) {
    std::shared_ptr<const pefile::MappedFile> file = pefile::MappedFile::Open(path);
    const std::span<const std::uint8_t> image = file->Bytes();
    ForEachPeResource(image, [&](const TResourceId& type, const TResourceId& name, std::uint16_t language,
                                 std::span<const std::uint8_t> data) {
        // Bytes in the file are shared until changed; zeros the loader would add are copied.
        std::less_equal<const std::uint8_t*> notAfter;
        bool inFile = !data.empty() && notAfter(image.data(), data.data()) &&
                      notAfter(data.data() + data.size(), image.data() + image.size());
        if (inFile) {
            sink(type, name, language, ResourceBytes(std::make_shared<TMemoryStream>(data, file)));
        } else {
            sink(type, name, language, ResourceBytes(data));
        }
    });
    return OpenedModuleFile{file->Identity(), file};
}

#ifndef _WIN32

OpenedModuleFile ReadModuleResources(const std::string& path, const ModuleResourceSink& sink) {
    return ReadPeModuleResources(path, sink);
}

void WriteModuleResources(const std::string& path, std::span<const ResourceToWrite> resources,
                          OpenedModuleFile* opened) {
    // The new file is made of the one that was read, never of what the path names by now.
    if (opened != nullptr && opened->image) {
        opened->identity = WritePeFileResources(*opened->image, opened->identity, path, resources);
    } else {
        WritePeFileResources(path, resources);
    }
}

bool SystemUpdateFunctionsFound() { return true; }

#endif

}  // namespace kestrand
