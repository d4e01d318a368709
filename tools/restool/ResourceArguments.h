// Resource types, names and languages as given on the command line, and as shown in messages.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ResourceId.h"

namespace kestrand::restool {

// The language new resources get when none is named: US English, as resource compilers use.
constexpr std::uint16_t kDefaultLanguage = 1033;

// A type by number ("3", "#3") or by its usual name (ICON, RT_ICON, GROUP_ICON, MANIFEST, ...,
// any case); any other text is a named type, stored upper case. Raises UsageError for "".
TResourceId ParseResourceType(const std::string& text);
// A name by number ("5", "#5") or a text, upper-cased as the system stores names.
TResourceId ParseResourceName(const std::string& text);
// A language id: decimal, or hexadecimal with 0x.
std::uint16_t ParseLanguage(const std::string& text);

// "ICON", "RT 300" or the name of a named type. Names are escaped as PlainField escapes them, so
// that a label stays one line and one column.
std::string TypeLabel(const TResourceId& type);
// "ICON 5", "RCDATA CONFIG (language 1033)": a resource as messages and reports name it.
std::string ResourceLabel(const TResourceId& type, const TResourceId& name,
                          std::optional<std::uint16_t> language = std::nullopt);

// Takes "--lang N" out of the arguments (it may stand anywhere after the command's name).
struct LanguageSplit {
    std::vector<std::string> positional;
    std::optional<std::uint16_t> language;
};
LanguageSplit SplitLanguageOption(std::span<const std::string> arguments);

}  // namespace kestrand::restool
