// The machine-readable forms of list and version: one JSON document on one line. Texts are
// UTF-8 whatever the platform's narrow text is; numbers stay numbers.
#pragma once

#include <nlohmann/json.hpp>
#include <ostream>
#include <string>

#include "ResourceId.h"

namespace kestrand::restool {

// Keys stay in the order the code gives them, which the help documents.
using Json = nlohmann::ordered_json;

// UTF-16 as UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf8(std::u16string_view text);
// A resource type or name: a number, or its name as a string.
Json IdJson(const TResourceId& id);
void PrintJson(std::ostream& out, const Json& document);

}  // namespace kestrand::restool
