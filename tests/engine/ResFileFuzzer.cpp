// Fuzz target: a 32-bit resource file from untrusted bytes. The reader either hands over entries
// lying wholly inside the file or raises FormatError; every entry it hands over becomes a
// resource of its kind (whose own decoding may refuse the bytes with an engine error).
#include <cstdint>
#include <cstdlib>
#include <span>

#include "Errors.h"
#include "ResFile.h"
#include "ResourceModule.h"

using namespace kestrand;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> file(data, size);
    TResourceModule module;
    std::size_t handedOver = 0;
    try {
        ReadResFileEntries(file, [&](const ResFileEntry& entry) {
            if (entry.data.data() < file.data() || entry.data.data() + entry.data.size() > file.data() + file.size()) {
                std::abort();
            }
            ++handedOver;
            try {
                module.CreateResource(entry.type, entry.name, entry.data, entry.languageId);
            } catch (const Error&) {
                // A kind refusing damaged bytes is an error for its caller, not for the reader.
            }
        });
    } catch (const FormatError&) {
    }
    if (module.ResourceCount() > handedOver) std::abort();
    return 0;
}
