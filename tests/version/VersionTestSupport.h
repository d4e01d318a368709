// Helpers of the version tests that work on TVersionInfoResource objects and files.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "ResourceVersion.h"
#include "ScratchFolder.h"

namespace kestrand::test {

// Every pair as (key, value), with one KeyValue per pair: bytes that never reach the decoded
// state decode again on every access.
inline std::vector<std::pair<std::string, std::string>> PairsOf(TVersionInfoResource& version) {
    std::vector<std::pair<std::string, std::string>> pairs;
    for (int i = 0; i < version.KeyCount(); ++i) {
        const TVersionStringValue& pair = version.KeyValue(i);
        pairs.emplace_back(pair.Key(), pair.Value());
    }
    return pairs;
}

inline std::vector<std::uint8_t> Encoded(TVersionInfoResource& version) {
    TMemoryStream stream;
    version.Export(stream);
    return {stream.Bytes().begin(), stream.Bytes().end()};
}

}  // namespace kestrand::test
