#include "ResourceArguments.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>

#include "Commands.h"
#include "PlainText.h"
#include "ResourceTypes.h"

namespace kestrand::restool {

namespace {
struct TypeName {
    std::string_view name;
    std::uint16_t number;
};
// The usual names, first the one messages show; the aliases after it.
constexpr std::array kTypeNames{
    TypeName{"CURSOR", kCursorType},
    TypeName{"BITMAP", kBitmapType},
    TypeName{"ICON", kIconType},
    TypeName{"MENU", kMenuType},
    TypeName{"DIALOG", kDialogType},
    TypeName{"STRING", kStringType},
    TypeName{"FONTDIR", kFontDirType},
    TypeName{"FONT", kFontType},
    TypeName{"ACCELERATOR", kAcceleratorType},
    TypeName{"RCDATA", kRCDataType},
    TypeName{"MESSAGETABLE", kMessageTableType},
    TypeName{"GROUP_CURSOR", kGroupCursorType},
    TypeName{"GROUP_ICON", kGroupIconType},
    TypeName{"VERSION", kVersionType},
    TypeName{"DLGINCLUDE", kDlgIncludeType},
    TypeName{"PLUGPLAY", kPlugPlayType},
    TypeName{"VXD", kVxdType},
    TypeName{"ANICURSOR", kAniCursorType},
    TypeName{"ANIICON", kAniIconType},
    TypeName{"HTML", kHtmlType},
    TypeName{"MANIFEST", kManifestType},
    TypeName{"TOOLBAR", kToolbarType},
    TypeName{"STRINGTABLE", kStringType},
    TypeName{"ACCELERATORS", kAcceleratorType},
    TypeName{"VERSIONINFO", kVersionType},
};

std::string Upper(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; });
    return text;
}

// Decimal digits below 65536 ("#" in front allowed, as the system reads names).
std::optional<std::uint16_t> NumberText(std::string_view text) {
    if (!text.empty() && text.front() == '#') text.remove_prefix(1);
    std::uint32_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value > 0xFFFF) return {};
    return static_cast<std::uint16_t>(value);
}

TResourceId NumberOrName(const std::string& text, const char* what) {
    if (text.empty()) throw UsageError{std::string(what) + " must not be empty"};
    if (auto number = NumberText(text)) return *number;
    if (text.front() == '#') throw UsageError{std::string(what) + " \"" + text + "\" is no number below 65536"};
    return StoredForm(TResourceId::FromNarrow(text));
}
}  // namespace

TResourceId ParseResourceType(const std::string& text) {
    std::string upper = Upper(text);
    std::string_view bare = upper;
    if (bare.starts_with("RT_")) bare.remove_prefix(3);
    for (const TypeName& known : kTypeNames) {
        if (known.name == bare) return known.number;
    }
    return NumberOrName(text, "TYPE");
}

TResourceId ParseResourceName(const std::string& text) { return NumberOrName(text, "NAME"); }

std::uint16_t ParseLanguage(const std::string& text) {
    std::string_view digits = text;
    int base = 10;
    if (digits.starts_with("0x") || digits.starts_with("0X")) {
        digits.remove_prefix(2);
        base = 16;
    }
    std::uint32_t value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || value > 0xFFFF) {
        throw UsageError{"--lang must be a language id from 0 to 65535, got \"" + text + "\""};
    }
    return static_cast<std::uint16_t>(value);
}

std::string TypeLabel(const TResourceId& type) {
    if (type.IsName()) return PlainField(type.ToNarrow());
    for (const TypeName& known : kTypeNames) {
        if (known.number == type.Number()) return std::string(known.name);
    }
    return "RT " + type.ToNarrow();
}

std::string ResourceLabel(const TResourceId& type, const TResourceId& name, std::optional<std::uint16_t> language) {
    std::string label = TypeLabel(type) + ' ' + PlainField(name.ToNarrow());
    if (language) label += " (language " + std::to_string(*language) + ')';
    return label;
}

LanguageSplit SplitLanguageOption(std::span<const std::string> arguments) {
    LanguageSplit split;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if (arguments[i] != "--lang") {
            split.positional.push_back(arguments[i]);
            continue;
        }
        if (i + 1 == arguments.size()) throw UsageError{"--lang needs a language id"};
        if (split.language) throw UsageError{"--lang given twice"};
        split.language = ParseLanguage(arguments[++i]);
    }
    return split;
}

}  // namespace kestrand::restool
