// declare: the plug-in's declared pairs, listed or changed as PlugTuner would change them: the
// same checks and texts, the same list order and the same written syntax.
#include <algorithm>
#include <cstdint>
#include <tuple>
#include <filesystem>
#include <iostream>
#include <optional>
#include <vector>

#include "CheckTexts.h"
#include "Commands.h"
#include "Declaration.h"
#include "Errors.h"
#include "PlainRows.h"
#include "PlainText.h"
#include "PluginFile.h"
#include "TextRules.h"

namespace kestrand::restool {

namespace {

using declaration::DeclaredPair;

struct Edit {
    bool add = false;
    std::string extension;
    std::optional<std::string> mimeType;  // a removal without one removes every type of the extension
};

struct DeclareRequest {
    std::string file;
    std::optional<std::string> from;
    std::vector<Edit> edits;  // in the order given
};

// The editor's texts separate their lines with CR; a terminal wants LF.
std::string ConsoleText(std::string text) {
    for (char& c : text) {
        if (c == '\r') c = '\n';
    }
    return text;
}

// restool's narrow text is UTF-8; the stored text is UTF-16, where invalid bytes would become U+FFFD.
bool IsUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80           ? 1
                                   : (lead >> 5) == 0x6  ? 2
                                   : (lead >> 4) == 0xE  ? 3
                                   : (lead >> 3) == 0x1E ? 4
                                                         : 0;
        if (length == 0 || i + length > text.size()) return false;
        std::uint32_t c = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            c = c << 6 | (next & 0x3F);
        }
        static constexpr std::uint32_t kSmallest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (c < kSmallest[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

// What the editor's one-line fields cannot hold and the one-pair-a-line output cannot show.
void RefuseUnwritableText(const std::string& field, const std::string& text, const std::string& argument) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            throw Error("the " + field + " in \"" + argument + "\" holds a control character (a line break, a tab)");
        }
    }
    if (!IsUtf8(text)) throw Error("the " + field + " in \"" + argument + "\" is not valid UTF-8 text");
}

Edit ParseEdit(bool add, const std::string& text) {
    const auto equals = text.find('=');
    Edit edit{add, text.substr(0, equals), std::nullopt};
    if (equals != std::string::npos) edit.mimeType = text.substr(equals + 1);
    if (add && !edit.mimeType) throw UsageError{"--add needs EXT=TYPE, got \"" + text + "\""};
    RefuseUnwritableText("extension", edit.extension, text);
    if (edit.mimeType) RefuseUnwritableText("MIME type", *edit.mimeType, text);
    if (declaration::Trim(edit.extension).empty()) throw UsageError{"no extension in \"" + text + "\""};
    if (add && declaration::Trim(*edit.mimeType).empty()) throw UsageError{"no MIME type in \"" + text + "\""};
    // The editor's new-type dialog refuses the separator in either field with this text.
    for (const std::string* field : {&edit.extension, edit.mimeType ? &*edit.mimeType : nullptr}) {
        if (field == nullptr) continue;
        if (const char forbidden = declaration::ForbiddenPieceCharacter(*field); forbidden != '\0') {
            throw Error(ConsoleText(declaration::ForbiddenCharacterMessage(KESTRAND_TEXT_FORBIDDEN_CHARACTER, forbidden)));
        }
    }
    return edit;
}

DeclareRequest ParseRequest(std::span<const std::string> arguments) {
    DeclareRequest request;
    bool haveFile = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        const bool option = argument == "--add" || argument == "--remove" || argument == "--from";
        if (option) {
            if (i + 1 == arguments.size()) throw UsageError{argument + " needs a value"};
            const std::string& value = arguments[++i];
            if (argument == "--from") {
                if (request.from) throw UsageError{"--from may be given once"};
                request.from = value;
            } else {
                request.edits.push_back(ParseEdit(argument == "--add", value));
            }
        } else if (argument.starts_with("--")) {
            throw UsageError{"unknown option \"" + argument + "\""};
        } else if (haveFile) {
            throw UsageError{"one FILE only, got \"" + request.file + "\" and \"" + argument + "\""};
        } else {
            request.file = argument;
            haveFile = true;
        }
    }
    if (!haveFile) throw UsageError{"no FILE given"};
    return request;
}

// A plug-in file opened and checked as PlugTuner checks it before it shows or writes anything; a
// refusal names the file and what is wrong with it.
declaration::PluginFile CheckedPlugin(const std::string& path) {
    declaration::PluginFile plugin(path);
    switch (plugin.Refused()) {
    case declaration::Refusal::None: return plugin;
    case declaration::Refusal::NoFile: throw Error(ConsoleText(KESTRAND_TEXT_CANNOT_OPEN_PLUGIN));
    case declaration::Refusal::ForeignCompany:
        throw Error(ConsoleText(KESTRAND_TEXT_NOT_THE_MAKERS_PLUGIN + plugin.Comments()) + "\n" + path + ": " +
                    plugin.Reason());
    default: throw Error(std::string(KESTRAND_TEXT_NOT_A_PLUGIN) + "\n" + path + ": " + plugin.Reason());
    }
}

void PrintPairs(const std::vector<DeclaredPair>& pairs, std::ostream& out) {
    for (const DeclaredPair& pair : pairs)
        out << PlainField(pair.extension) << '\t' << PlainField(pair.mimeType) << '\n';
}

bool Matches(const declaration::PlainRow& row, const Edit& removal) {
    using declaration::SameTextAZ;
    using declaration::Trim;
    return SameTextAZ(Trim(row.column0), Trim(removal.extension)) &&
           (!removal.mimeType || SameTextAZ(Trim(row.column1), Trim(*removal.mimeType)));
}

// The declaration as the editor's list holds it (every declared pair a ticked row), then the
// edits as ticks: an added pair ticks its row or appends one, a removal unticks rows.
declaration::WrittenLists EditedLists(const std::vector<DeclaredPair>& declared, const std::vector<Edit>& edits) {
    declaration::PlainRows rows;
    declaration::TickDeclaredPairs(rows, declared);
    for (const Edit& edit : edits) {
        if (edit.add) {
            declaration::TickDeclaredPairs(rows, {{declaration::Trim(edit.extension), declaration::Trim(*edit.mimeType)}});
            continue;
        }
        for (declaration::PlainRow& row : rows.rows) {
            if (Matches(row, edit)) row.ticked = false;
        }
    }
    return declaration::BuildWrittenLists(rows);
}

// The same pairs in any order: writing them would only sort the lists, which declares nothing new.
bool SamePairs(std::vector<DeclaredPair> a, std::vector<DeclaredPair> b) {
    auto byText = [](const DeclaredPair& x, const DeclaredPair& y) {
        return std::tie(x.extension, x.mimeType) < std::tie(y.extension, y.mimeType);
    };
    std::sort(a.begin(), a.end(), byText);
    std::sort(b.begin(), b.end(), byText);
    return a == b;
}

}  // namespace

int RunDeclare(std::span<const std::string> arguments, std::ostream& out, const WriteOptions& options) {
    const DeclareRequest request = ParseRequest(arguments);
    const bool writes = request.from || !request.edits.empty();
    // Held from before the read to after the write: two runs on one file take turns.
    const std::optional<FileLock> lock = writes ? PrepareToWrite(request.file, options) : std::nullopt;
    return ForFile(request.file, [&] {
        declaration::PluginFile plugin = CheckedPlugin(request.file);
        if (!writes) {
            PrintPairs(plugin.Pairs(), out);
            return 0;
        }
        const std::vector<DeclaredPair> base =
            request.from ? ForFile(*request.from, [&] { return CheckedPlugin(*request.from).Pairs(); })
                         : plugin.Pairs();
        const declaration::WrittenLists lists = EditedLists(base, request.edits);
        if (SamePairs(declaration::SplitDeclaredLists(lists.fileExtents, lists.mimeTypes), plugin.Pairs())) {
            std::cerr << "restool declare: " << request.file << ": nothing to change, the file was not written\n";
        } else {
            plugin.Apply(lists);
            SaveAndReport(plugin.Module(), options);
        }
        PrintPairs(declaration::SplitDeclaredLists(lists.fileExtents, lists.mimeTypes), out);
        return 0;
    });
}

}  // namespace kestrand::restool
