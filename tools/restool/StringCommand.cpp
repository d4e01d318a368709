// string: one string of the string tables by its id, shown or set in place.
#include <charconv>

#include "Commands.h"
#include "PlainText.h"
#include "ResourceArguments.h"
#include "StringEdit.h"
#include "TextConvert.h"

namespace kestrand::restool {

namespace {

struct StringRequest {
    std::string file;
    std::uint16_t id = 0;
    std::optional<std::string> text;
    std::optional<std::uint16_t> language;
    bool allowEmpty = false;
};

std::uint16_t StringId(const std::string& text) {
    unsigned value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value > 0xFFFF) {
        throw UsageError{"ID must be a string id from 0 to 65535, got \"" + text + "\""};
    }
    return static_cast<std::uint16_t>(value);
}

// FILE ID [TEXT] with --lang N and --allow-empty anywhere; "--" ends the options, for a TEXT that
// begins with "--".
StringRequest ParseStringRequest(std::span<const std::string> arguments) {
    StringRequest request;
    std::vector<std::string> plain;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        if (optionsEnded || !word.starts_with("--")) {
            plain.push_back(word);
        } else if (word == "--") {
            optionsEnded = true;
        } else if (word == "--allow-empty") {
            request.allowEmpty = true;
        } else if (word == "--lang") {
            if (i + 1 == arguments.size()) throw UsageError{"--lang needs a language id"};
            if (request.language) throw UsageError{"--lang given twice"};
            request.language = ParseLanguage(arguments[++i]);
        } else {
            throw UsageError{"unknown option \"" + word + "\""};
        }
    }
    if (plain.size() != 2 && plain.size() != 3) {
        throw UsageError{"expected FILE, ID and an optional TEXT, got " + std::to_string(plain.size()) + " arguments"};
    }
    request.file = plain[0];
    request.id = StringId(plain[1]);
    if (plain.size() == 3) {
        request.text = plain[2];
        if (request.text->empty() && !request.allowEmpty) {
            throw UsageError{
                "TEXT is empty (a build variable that came out empty?); give --allow-empty to remove "
                "the string"};
        }
    }
    return request;
}

}  // namespace

int RunString(std::span<const std::string> arguments, std::ostream& out, const WriteOptions& options) {
    const StringRequest request = ParseStringRequest(arguments);
    return ForFile(request.file, [&] {
        if (!request.text) {
            TResourceModule module;
            OpenModule(module, request.file);
            for (const StringInLanguage& found : ReadModuleString(module, request.id, request.language)) {
                out << found.language << '\t' << PlainField(WideToNarrow(found.text)) << '\n';
            }
            return 0;
        }
        WritableModule module(request.file, options);
        const std::vector<StringChange> changes =
            SetModuleString(module.Module(), request.id, NarrowToWide(*request.text), request.language);
        module.SaveIfChanged(!changes.empty(), out);
        for (const StringChange& change : changes) {
            out << request.file << ": " << (change.added ? "added" : "changed") << " string " << request.id
                << " (language " << change.language << ")\n";
        }
        return 0;
    });
}

}  // namespace kestrand::restool
