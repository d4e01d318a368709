// The portable PE backend's writer: replaces a module's whole resource set, in memory or in its
// file, for builds without the Windows resource API (contract: ModuleBackend.h).
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "ModuleBackend.h"
#include "PeFile.h"

namespace kestrand {

// An identifier as the writer stores it, as the system's update functions do: "#123" becomes the
// number 123, a name is upper-cased. Raises SystemError for "#" with no number below 65536.
TResourceId StoredResourceId(const TResourceId& id);

// The image with its resource set replaced by `resources` (update-function semantics, see
// ModuleBackend.h). An empty set leaves an empty root directory: the module has no resources.
// A signature cannot stay valid, so the certificate table is dropped.
std::vector<std::uint8_t> ReplacePeResources(std::span<const std::uint8_t> image,
                                             const std::vector<RawResource>& resources);
// The same written to `sink` front to back, each resource's bytes straight from its view;
// `imageSource`, when given, holds the image's bytes (an opened file).
void ReplacePeResources(std::span<const std::uint8_t> image, std::span<const ResourceToWrite> resources,
                        pefile::ByteSink& sink, const ByteSource* imageSource = nullptr);
// Rewrites the file through a temporary file beside it, put in the original's place only when
// complete; on any failure the original stays byte-identical and SystemError (or FormatError
// for a file that is no valid module, Error for one shortened while it was read, OwnerNotKept as
// `ownerChange` says) is raised.
void WritePeFileResources(const std::string& path, const std::vector<RawResource>& resources);
void WritePeFileResources(const std::string& path, std::span<const ResourceToWrite> resources,
                          OwnerChange ownerChange = OwnerChange::Refuse);

// The same from the file that was opened and read: `image` (mapped from `path`) is what the new
// file is made of, and the file is replaced only while `path` still names the file `expected`
// describes (the image's Identity(), or what the last such write returned), unchanged. Otherwise
// Error: another program replaced or changed the file, and it stays as that program left it.
// Returns the identity of the file written. `afterTempWritten` as below.
FileIdentity WritePeFileResources(const pefile::MappedFile& image, const FileIdentity& expected,
                                  const std::string& path, std::span<const ResourceToWrite> resources,
                                  const std::function<void(const std::string& tempPath)>& afterTempWritten = {},
                                  OwnerChange ownerChange = OwnerChange::Refuse);

// Test seam: `afterTempWritten` runs once the temporary file is complete, at the last moment
// before it is put in place; whatever it throws fails the write as a real failure would.
void WritePeFileResourcesWithSeam(const std::string& path, const std::vector<RawResource>& resources,
                                  const std::function<void(const std::string& tempPath)>& afterTempWritten);
void WritePeFileResourcesWithSeam(const std::string& path, std::span<const ResourceToWrite> resources,
                                  const std::function<void(const std::string& tempPath)>& afterTempWritten,
                                  OwnerChange ownerChange = OwnerChange::Refuse);

}  // namespace kestrand
