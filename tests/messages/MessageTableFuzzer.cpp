// Fuzz target: a message table from untrusted bytes. Decoding either succeeds or raises
// FormatError; what it decodes must survive being written and read again unchanged.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "Errors.h"
#include "ResourceMessages.h"

using namespace kestrand;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TMessagesResource table(nullptr, TResourceId(std::uint16_t{1}), std::span(data, size));
    TStringList lines;
    try {
        table.GetLines(lines);
    } catch (const FormatError&) {
        return 0;
    }
    try {
        table.SetLines(lines);
    } catch (const FormatError&) {
        std::abort();  // writing never meets damaged bytes
    } catch (const Error&) {
        return 0;  // a UTF-16 text whose narrow form no longer fits an entry is refused, not cut
    }
    TStringList again;
    table.GetLines(again);
    if (again != lines) std::abort();
    return 0;
}
