// One string of a module's string tables, read or changed in place by its id. A string id names
// a block (the STRING resource id / 16 + 1) and a slot in it (id % 16); a block exists once per
// language. Nothing here saves.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "ResourceModule.h"

namespace kestrand::restool {

struct StringInLanguage {
    std::uint16_t language = 0;
    std::u16string text;
};

// The string in every language whose block holds it, in list order (or in `language` alone).
// Raises kestrand::Error naming the id when no block holds it, or when a block is damaged.
std::vector<StringInLanguage> ReadModuleString(const TResourceModule& module, std::uint16_t id,
                                               std::optional<std::uint16_t> language);

struct StringChange {
    std::uint16_t language = 0;
    bool added = false;  // its block was new
};

// Sets the string in every language that has its block, or in `language` alone. When no block
// is there, one is added in `language`, else in the one language of the module's string tables,
// else in kDefaultLanguage. Every other string of a block keeps its bytes. An empty text removes
// the string (and adds no block). Returns the languages changed, none when every one held the
// text already.
std::vector<StringChange> SetModuleString(TResourceModule& module, std::uint16_t id, const std::u16string& text,
                                          std::optional<std::uint16_t> language);

}  // namespace kestrand::restool
