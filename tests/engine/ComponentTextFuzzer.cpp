// Fuzz target: a streamed component from untrusted bytes. The conversion either gives text or
// raises FormatError.
#include <cstdint>
#include <span>

#include "ComponentText.h"
#include "Errors.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        kestrand::ComponentToText(std::span(data, size));
    } catch (const kestrand::FormatError&) {
    }
    return 0;
}
