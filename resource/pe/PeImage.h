// The portable PE backend's reader: a module's resources straight from its file, for builds
// without the Windows resource API (contract: ModuleBackend.h). Its writer is PeWriter.h.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "ModuleBackend.h"
#include "PeFile.h"

namespace kestrand {

// Receives one resource. `data` views the image's bytes where the file holds them all; otherwise
// (the loader would add zeros) `assembled` holds them, one buffer shared by every resource whose
// data entry names the same bytes, and `data` views it.
using PeResourceVisitor =
    std::function<void(const TResourceId& type, const TResourceId& name, std::uint16_t language,
                       std::span<const std::uint8_t> data, const std::shared_ptr<const ByteSource>& assembled)>;
// Hands every resource of a PE32 or PE32+ image to `visit` in resource-directory order, copying
// nothing it can share. Raises FormatError for a damaged image; an image without a resource
// directory has none. A directory whose resources would cost more memory than the file justifies
// is damaged: more resources than the directory has room for entries of their own (they share
// data entries), or more assembled bytes and copied names than a small multiple of the file.
void ForEachPeResource(std::span<const std::uint8_t> image, const PeResourceVisitor& visit);

// Every resource of a PE32 or PE32+ image in resource-directory order, each with its own copy of
// its bytes. Raises FormatError for a damaged image, and for one whose copies would take more
// than a small multiple of the file's size; an image without a resource directory gives an empty list.
std::vector<RawResource> ReadPeResources(std::span<const std::uint8_t> image);
// The same for a file; raises SystemError when it cannot be read.
std::vector<RawResource> ReadPeFileResources(const std::string& path);

// Whether the file is a PE module that carries a certificate table (a signature), which any
// change to the file invalidates; false for a file that is no module. Raises SystemError when
// the file cannot be read.
bool PeFileHasCertificateTable(const std::string& path);

}  // namespace kestrand
