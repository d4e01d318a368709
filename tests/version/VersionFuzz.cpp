// Fuzz target of the version-resource decoder: any bytes either decode or raise an engine error,
// and whatever decodes completely survives an encode: the model comes back and a second encode
// writes the same bytes.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "Errors.h"
#include "VersionCodec.h"

namespace {
using namespace kestrand;

std::vector<std::uint8_t> Encode(const VersionInfoModel& model) {
    return EncodeVersionInfo({*model.fixedInfo, model.pairs, model.translations,
                              model.tableKey.value_or(VersionTableKey{0, 1252})});
}

void Require(bool condition) {
    if (!condition) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    VersionInfoModel model;
    try {
        model = DecodeVersionInfo(std::span<const std::uint8_t>(data, size));
    } catch (const Error&) {
        return 0;
    }
    if (!model.fixedInfo || !model.unkeptBlocks.empty()) return 0;
    std::vector<std::uint8_t> first;
    try {
        first = Encode(model);
    } catch (const Error&) {
        return 0;  // lengths beyond 16 bits: refused
    }
    VersionInfoModel again = DecodeVersionInfo(first);
    Require(again.fixedInfo == model.fixedInfo);
    Require(again.pairs == model.pairs);
    Require(again.translations == model.translations);
    Require(again.unkeptBlocks.empty());
    if (!model.pairs.empty()) Require(again.tableKey == model.tableKey);
    Require(Encode(again) == first);
    return 0;
}
