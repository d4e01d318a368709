// declare: the plug-in's declared pairs, listed or changed as PlugTuner would change them: the
// same checks and texts, the same list order and the same written syntax.
#include <filesystem>
#include <optional>
#include <vector>

#include "CheckTexts.h"
#include "Commands.h"
#include "Declaration.h"
#include "Errors.h"
#include "PlainRows.h"
#include "PluginFile.h"
#include "TextRules.h"

namespace kestrand::restool {

namespace {

// The declaration's names as the editor's: what this command does is what PlugTuner does.
namespace editor = declaration;
using editor::DeclaredPair;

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

Edit ParseEdit(bool add, const std::string& text) {
    const auto equals = text.find('=');
    Edit edit{add, text.substr(0, equals), std::nullopt};
    if (equals != std::string::npos) edit.mimeType = text.substr(equals + 1);
    if (add && !edit.mimeType) throw UsageError{"--add needs EXT=TYPE, got \"" + text + "\""};
    if (editor::Trim(edit.extension).empty()) throw UsageError{"no extension in \"" + text + "\""};
    // The editor's new-type dialog refuses the separator in either field with this text.
    for (const std::string* field : {&edit.extension, edit.mimeType ? &*edit.mimeType : nullptr}) {
        if (field == nullptr) continue;
        if (const char forbidden = editor::ForbiddenPieceCharacter(*field); forbidden != '\0') {
            throw Error(ConsoleText(editor::ForbiddenCharacterMessage(KESTRAND_TEXT_FORBIDDEN_CHARACTER, forbidden)));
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
    for (const DeclaredPair& pair : pairs) out << pair.extension << '\t' << pair.mimeType << '\n';
}

bool Matches(const editor::PlainRow& row, const Edit& removal) {
    using editor::SameTextAZ;
    using editor::Trim;
    return SameTextAZ(Trim(row.column0), Trim(removal.extension)) &&
           (!removal.mimeType || SameTextAZ(Trim(row.column1), Trim(*removal.mimeType)));
}

// The declaration as the editor's list holds it (every declared pair a ticked row), then the
// edits as ticks: an added pair ticks its row or appends one, a removal unticks rows.
editor::WrittenLists EditedLists(const std::vector<DeclaredPair>& declared, const std::vector<Edit>& edits) {
    editor::PlainRows rows;
    editor::TickDeclaredPairs(rows, declared);
    for (const Edit& edit : edits) {
        if (edit.add) {
            editor::TickDeclaredPairs(rows, {{editor::Trim(edit.extension), editor::Trim(*edit.mimeType)}});
            continue;
        }
        for (editor::PlainRow& row : rows.rows) {
            if (Matches(row, edit)) row.ticked = false;
        }
    }
    return editor::BuildWrittenLists(rows);
}

}  // namespace

int RunDeclare(std::span<const std::string> arguments, std::ostream& out) {
    const DeclareRequest request = ParseRequest(arguments);
    const bool writes = request.from || !request.edits.empty();
    // Held from before the read to after the write: two runs on one file take turns.
    std::optional<FileLock> lock;
    std::error_code error;
    if (writes && std::filesystem::is_regular_file(request.file, error)) lock.emplace(request.file);
    declaration::PluginFile plugin = CheckedPlugin(request.file);
    if (!writes) {
        PrintPairs(plugin.Pairs(), out);
        return 0;
    }
    const std::vector<DeclaredPair> base = request.from ? CheckedPlugin(*request.from).Pairs() : plugin.Pairs();
    const editor::WrittenLists lists = EditedLists(base, request.edits);
    plugin.Apply(lists);
    SaveAndReport(plugin.Module());
    PrintPairs(editor::SplitDeclaredLists(lists.fileExtents, lists.mimeTypes), out);
    return 0;
}

}  // namespace kestrand::restool
