// Fuzz target of the version-resource decoder: any bytes either decode or raise an engine error,
// and whatever decodes completely survives an encode: the model comes back and a second encode
// writes the same bytes. The resource class over the same bytes keeps a pair it handed out valid
// while the bytes stay unchanged (AddressSanitizer sees a pair freed by a second decode).
#include <cstdint>
#include <cstdlib>
#include <span>

#include "Errors.h"
#include "ResourceVersion.h"
#include "VersionCodec.h"

namespace {
using namespace kestrand;

std::vector<std::uint8_t> Encode(const VersionInfoModel& model) {
    return EncodeVersionInfo(
        {*model.fixedInfo, model.pairs, model.translations, model.tableKey.value_or(VersionTableKey{0, 1252})});
}

void Require(bool condition) {
    if (!condition) std::abort();
}

void CheckHandedOutPairStaysValid(std::span<const std::uint8_t> bytes) {
    TVersionInfoResource version(nullptr, TResourceId(std::uint16_t{1}), bytes);
    try {
        if (version.KeyCount() == 0) return;
        const TVersionStringValue& first = version.KeyValue(0);
        const std::string key = first.Key();
        Require(version.IndexOfKey(key) >= 0);
        Require(first.Key() == key);
    } catch (const Error&) {
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CheckHandedOutPairStaysValid(std::span<const std::uint8_t>(data, size));
    VersionInfoModel model;
    try {
        model = DecodeVersionInfo(std::span<const std::uint8_t>(data, size));
    } catch (const Error&) {
        return 0;
    }
    if (!model.fixedInfo || !model.unkeptBlocks.empty()) return 0;
    // A text the narrow text could not hold is never encoded again: the resource refuses it.
    for (const auto& pair : model.pairs) {
        if (!pair.keyExact || !pair.valueExact) return 0;
    }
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
