// The JSON the host reads and writes: Debian's nlohmann-json, with the keys of an object kept in
// the order they were set, so that an answer reads as PROTOCOL.md shows it.
#pragma once

#include <nlohmann/json.hpp>

namespace kestrand::host {

using Json = nlohmann::ordered_json;

}  // namespace kestrand::host
