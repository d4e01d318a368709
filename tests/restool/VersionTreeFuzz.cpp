// Fuzz target of restool's version block tree: any bytes either decode or raise an engine error;
// a decoded tree encodes (or refuses a length over 65535), decodes to the same tree, and encodes
// to the same bytes again.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "Errors.h"
#include "VersionTree.h"

namespace {
using namespace kestrand;
using namespace kestrand::restool;

void Require(bool condition) {
    if (!condition) std::abort();
}

bool SameTree(const VersionBlock& a, const VersionBlock& b) {
    if (a.key != b.key || a.type != b.type || a.valueLength != b.valueLength || a.value != b.value ||
        a.children.size() != b.children.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.children.size(); ++i) {
        if (!SameTree(a.children[i], b.children[i])) return false;
    }
    return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    VersionBlock tree;
    try {
        tree = DecodeVersionTree(std::span(data, size));
    } catch (const Error&) {
        return 0;
    }
    std::vector<std::uint8_t> encoded;
    try {
        encoded = EncodeVersionTree(tree);
    } catch (const Error&) {
        return 0;  // a block that would exceed 65535 bytes
    }
    const VersionBlock again = DecodeVersionTree(encoded);
    Require(SameTree(tree, again));
    Require(EncodeVersionTree(again) == encoded);
    return 0;
}
