// The module's access to files, one of two per program (chosen when it is linked, see
// kestrand_portable_engine): the Windows resource API (win/WindowsModuleAccess.cpp, the Windows
// builds' default) or the portable PE reader and writer (portable/PortableBackend.cpp, natively
// and for restool). Both keep the contract of ModuleBackend.h.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "FileIdentity.h"
#include "FileReplacement.h"
#include "MemoryStream.h"
#include "ModuleBackend.h"
#include "PeFile.h"
#include "ResourceId.h"

namespace kestrand {

// Receives one resource of a module: either a view valid only during the call, or a stream that
// refers to the opened file's bytes and keeps them alive.
using ModuleResourceSink = std::function<void(const TResourceId& type, const TResourceId& name, std::uint16_t language,
                                              const ResourceBytes& data)>;

// The file an open read, kept for its save: the save is made of it, and refused when the path
// no longer names it (another program replaced or changed it meanwhile).
struct OpenedModuleFile {
    FileIdentity identity;                            // of the file read, and after a save of the file that save wrote
    std::shared_ptr<const pefile::MappedFile> image;  // the portable reader's bytes; none with the system's API
};

// Hands every resource of the module file to `sink` in resource-directory order. An error
// (also one raised by the sink) ends the reading; resources handed over before stay handed over.
OpenedModuleFile ReadModuleResources(const std::string& path, const ModuleResourceSink& sink);

// The same through the portable PE reader, in every build (the portable backend's ReadModuleResources).
OpenedModuleFile ReadPeModuleResources(const std::string& path, const ModuleResourceSink& sink);

// Replaces the module file's whole resource set with `resources`, all or nothing. With `opened`
// (what ReadModuleResources gave for this path), only while the path still names that file; its
// identity then becomes that of the file written. The file's owner as `ownerChange` says (the
// portable writer; the system's update functions write the file in place).
void WriteModuleResources(const std::string& path, std::span<const ResourceToWrite> resources, OpenedModuleFile* opened,
                          OwnerChange ownerChange);

// The same through the portable PE writer, in every build.
void WritePeModuleResources(const std::string& path, std::span<const ResourceToWrite> resources,
                            OpenedModuleFile* opened, OwnerChange ownerChange);

// Whether the system offers the resource-update functions (decided once at program start).
bool SystemUpdateFunctionsFound();

}  // namespace kestrand
