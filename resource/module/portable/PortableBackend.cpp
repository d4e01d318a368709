// The module's access to files through the portable PE code: the native build's, and that of a
// Windows program linked with kestrand_portable_engine (restool), which then needs nothing from the
// system's resource functions.
#include "ModuleFileAccess.h"

namespace kestrand {

OpenedModuleFile ReadModuleResources(const std::string& path, const ModuleResourceSink& sink) {
    return ReadPeModuleResources(path, sink);
}

void WriteModuleResources(const std::string& path, std::span<const ResourceToWrite> resources, OpenedModuleFile* opened,
                          OwnerChange ownerChange) {
    WritePeModuleResources(path, resources, opened, ownerChange);
}

bool SystemUpdateFunctionsFound() { return true; }

}  // namespace kestrand
