// Fuzz target: package information from untrusted bytes. Decoding never fails (damage ends it
// quietly), every entry it keeps came from bytes that were really there, and a second decode of
// the same bytes gives the same view.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "SmallKinds.h"

using namespace kestrand;

namespace {
// Each kept entry used at least two bytes (flags or a skipped byte, and the name's terminator),
// after the eight bytes of the flags and the first count.
bool EntriesFitTheBytes(const TPackageResource& package, std::size_t size) {
    const std::size_t entries = package.Requires().Count() + package.Contains().Count();
    return entries == 0 || 8 + 2 * entries <= size;
}

bool NamesWithinLimit(const TStringList& names) {
    for (const auto& line : names.Lines()) {
        if (line.text.size() > 256) return false;
    }
    return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TPackageResource package(nullptr, std::span(data, size));
    if (!EntriesFitTheBytes(package, size)) std::abort();
    if (!NamesWithinLimit(package.Requires()) || !NamesWithinLimit(package.Contains())) std::abort();
    for (const auto& line : package.Contains().Lines()) {
        if (line.value < 0 || line.value > 0xFF) std::abort();
    }
    const TStringList required = package.Requires();
    const TStringList contains = package.Contains();
    const std::uint32_t flags = package.PackageFlags();
    package.DecodeData();
    if (package.Requires() != required || package.Contains() != contains || package.PackageFlags() != flags) {
        std::abort();
    }
    return 0;
}
