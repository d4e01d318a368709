// Fuzz target for the PE resource reader. Whatever the reader accepts, the writer must turn into
// an image the reader accepts again, holding at most as many resources (duplicates collapse).
#include <cstdint>
#include <cstdlib>
#include <span>

#include "Errors.h"
#include "PeImage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::span<const std::uint8_t> image(data, size);
    std::vector<kestrand::RawResource> resources;
    try {
        resources = kestrand::ReadPeResources(image);
    } catch (const kestrand::FormatError&) {
        return 0;
    }
    std::vector<std::uint8_t> rewritten;
    try {
        rewritten = kestrand::ReplacePeResources(image, resources);
    } catch (const kestrand::Error&) {
        return 0;  // no room for a section, a name that is no valid number text, ...
    }
    // A FormatError here escapes and fails the run: the writer made an image its reader refuses.
    if (kestrand::ReadPeResources(rewritten).size() > resources.size()) std::abort();
    return 0;
}
