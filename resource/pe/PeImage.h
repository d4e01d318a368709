// The portable PE backend: reads a module's resources straight from its file and replaces its
// whole resource set, for builds without the Windows resource API (contract: ModuleBackend.h).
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

// An identifier as the writer stores it, as the system's update functions do: "#123" becomes the
// number 123, a name is upper-cased. Raises SystemError for "#" with no number below 65536.
TResourceId StoredResourceId(const TResourceId& id);

// Whether the file is a PE module that carries a certificate table (a signature), which any
// change to the file invalidates; false for a file that is no module. Raises SystemError when
// the file cannot be read.
bool PeFileHasCertificateTable(const std::string& path);

// The image with its resource set replaced by `resources` (update-function semantics, see
// ModuleBackend.h). An empty set leaves an empty root directory: the module has no resources.
// A signature cannot stay valid, so the certificate table is dropped.
std::vector<std::uint8_t> ReplacePeResources(std::span<const std::uint8_t> image,
                                             const std::vector<RawResource>& resources);
// The same written to `sink` front to back, each resource's bytes straight from its view;
// `imageSource`, when given, holds the image's bytes (an opened file).
void ReplacePeResources(std::span<const std::uint8_t> image, std::span<const ResourceToWrite> resources,
                        pefile::ByteSink& sink, const ByteSource* imageSource = nullptr);
// Rewrites the file through a temporary file beside it, renamed over the original only when
// complete; on any failure the original stays byte-identical and SystemError (or FormatError
// for a file that is no valid module) is raised.
void WritePeFileResources(const std::string& path, const std::vector<RawResource>& resources);
void WritePeFileResources(const std::string& path, std::span<const ResourceToWrite> resources);

// The same from the file that was opened and read: `image` (mapped from `path`) is what the new
// file is made of, and the file is replaced only while `path` still names the file `expected`
// describes (the image's Identity(), or what the last such write returned), unchanged. Otherwise
// Error: another program replaced or changed the file, and it stays as that program left it.
// Returns the identity of the file written. `afterTempWritten` as below.
FileIdentity WritePeFileResources(const pefile::MappedFile& image, const FileIdentity& expected,
                                  const std::string& path, std::span<const ResourceToWrite> resources,
                                  const std::function<void(const std::string& tempPath)>& afterTempWritten = {});

// Test seam: `afterTempWritten` runs once the temporary file is complete, before the rename;
// whatever it throws fails the write as a real failure would.
void WritePeFileResourcesWithSeam(const std::string& path, const std::vector<RawResource>& resources,
                                  const std::function<void(const std::string& tempPath)>& afterTempWritten);
void WritePeFileResourcesWithSeam(const std::string& path, std::span<const ResourceToWrite> resources,
                                  const std::function<void(const std::string& tempPath)>& afterTempWritten);

}  // namespace kestrand
