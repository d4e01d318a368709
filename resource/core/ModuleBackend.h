// The contract between the resource module and the code that reads and rewrites module files.
// Two backends fulfil it: the Windows resource API (Windows builds) and the portable PE image
// reader and writer (PeImage.h and PeWriter.h, every build; the module uses it where the API is not at hand).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "MemoryStream.h"
#include "ResourceId.h"

namespace kestrand {

// One resource of a module: type, name, language and its bytes.
struct RawResource {
    TResourceId type;
    TResourceId name;
    std::uint16_t language = 0;
    std::vector<std::uint8_t> data;
    bool operator==(const RawResource&) const = default;
};

// One resource to write, its identifiers and bytes borrowed from the caller for the length of
// the write (a module of thousands of resources copies none of them).
struct ResourceToWrite {
    const TResourceId* type = nullptr;
    const TResourceId* name = nullptr;
    std::uint16_t language = 0;
    std::span<const std::uint8_t> data;
    const ByteSource* source = nullptr;  // holds `data`, when it is an opened file's bytes
};

// Views of a list of resources, for writing it.
std::vector<ResourceToWrite> ResourcesToWrite(const std::vector<RawResource>& resources);

// Backend contract:
//  - reading gives every resource in resource-directory order: types, then names, then languages;
//    at each level named entries first in ascending order of UTF-16 code units, then numbers
//    ascending; each language with its own bytes.
//  - writing replaces the module file's whole resource set with the list, all or nothing, with
//    the update functions' semantics: a later entry with the same type, name and language
//    replaces an earlier one; an entry with no bytes removes that resource; names are stored
//    upper case and a name "#123" is the number 123; an empty list leaves no resources.
//  - every failure raises SystemError (or FormatError for a file that is no valid module) and
//    leaves the file byte-identical.

// Stands in for a system with or without the resource-update functions, for tests: while an
// object of this class lives, the module's UpdateApiAvailable() answers `available`.
class UpdateApiAvailabilityOverride {
public:
    explicit UpdateApiAvailabilityOverride(bool available);
    ~UpdateApiAvailabilityOverride();
    UpdateApiAvailabilityOverride(const UpdateApiAvailabilityOverride&) = delete;
    UpdateApiAvailabilityOverride& operator=(const UpdateApiAvailabilityOverride&) = delete;

    // The answer in force, none while no override lives.
    static std::optional<bool> Forced() noexcept { return Slot(); }

private:
    static std::optional<bool>& Slot() noexcept;
    std::optional<bool> previous_;
};

}  // namespace kestrand
