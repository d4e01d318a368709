// Fuzz target for the PE resource reader. Whatever the reader accepts, the writer must turn into
// an image the reader accepts again, holding at most as many resources (duplicates collapse).
//
// Plain mutation mostly breaks the headers, so few inputs get as far as the resource directory.
// In the libFuzzer build a custom mutator therefore also mutates the directory's bytes alone, or
// changes one resource of the image and lets the writer lay out a new valid image around it.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <span>
#include <vector>

#include "Errors.h"
#include "PeHeaders.h"
#include "PeImage.h"
#include "PeWriter.h"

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

#ifdef KESTRAND_WITH_LIBFUZZER
extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

namespace {
using namespace kestrand;

// Plain mutation of the resource directory's bytes in place; the rest of the image stays.
bool MutateDirectoryBytes(std::uint8_t* data, std::size_t size) {
    const PeHeaders headers = ParsePeHeaders(std::span<const std::uint8_t>(data, size));
    const PeDataDirectory directory = headers.Directory(kResourceDirectory);
    const PeSection* section = headers.SectionOfRva(directory.rva);
    if (directory.size == 0 || section == nullptr) return false;
    const std::size_t start = std::size_t{section->pointerToRawData} + (directory.rva - section->virtualAddress);
    if (start >= size) return false;
    const std::size_t length = std::min<std::size_t>(directory.size, size - start);
    std::vector<std::uint8_t> part(data + start, data + start + length);
    const std::size_t kept = LLVMFuzzerMutate(part.data(), part.size(), part.size());
    std::copy(part.begin(), part.begin() + static_cast<std::ptrdiff_t>(kept), data + start);
    return true;
}

TResourceId RandomId(std::minstd_rand& random) {
    if (random() % 4 == 0)
        return TResourceId(std::u16string(1 + random() % 6, static_cast<char16_t>(u'A' + random() % 26)));
    return TResourceId(static_cast<std::uint16_t>(random() % 4 == 0 ? random() : random() % 24));
}

// One resource changed (identifier, language, size) or added, and the image written anew.
std::size_t RewriteWithOneChange(std::uint8_t* data, std::size_t size, std::size_t maxSize, std::minstd_rand& random) {
    std::span<const std::uint8_t> image(data, size);
    std::vector<RawResource> resources = ReadPeResources(image);
    if (resources.empty() || random() % 4 == 0) {
        resources.push_back(
            {RandomId(random), RandomId(random), 0x409, std::vector<std::uint8_t>(random() % 64, 0x5A)});
    } else {
        RawResource& chosen = resources[random() % resources.size()];
        switch (random() % 4) {
        case 0: chosen.type = RandomId(random); break;
        case 1: chosen.name = RandomId(random); break;
        case 2: chosen.language = static_cast<std::uint16_t>(random()); break;
        default: chosen.data.resize(random() % 256, 0xA5); break;
        }
    }
    const std::vector<std::uint8_t> rewritten = ReplacePeResources(image, resources);
    if (rewritten.size() > maxSize) return 0;
    std::copy(rewritten.begin(), rewritten.end(), data);
    return rewritten.size();
}
}  // namespace

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t maxSize,
                                               unsigned int seed) {
    std::minstd_rand random(seed);
    try {
        switch (random() % 3) {
        case 0:
            if (MutateDirectoryBytes(data, size)) return size;
            break;
        case 1:
            if (std::size_t written = RewriteWithOneChange(data, size, maxSize, random)) return written;
            break;
        default: break;
        }
    } catch (const Error&) {
        // Headers or directory the reader refuses: plain mutation below.
    }
    return LLVMFuzzerMutate(data, size, maxSize);
}
#endif
