// version and set-version: the version resources of a module, read whole (every string table and
// the fixed record's numbers) and edited through VersionEdit.
#include <filesystem>
#include <iostream>

#include "Commands.h"
#include "Errors.h"
#include "JsonOutput.h"
#include "PlainText.h"
#include "TextConvert.h"
#include "ResourceModule.h"
#include "VersionEdit.h"
#include "VersionTree.h"

namespace kestrand::restool {

namespace {

struct VersionRequest {
    std::string file;
    std::optional<std::size_t> index;
    bool json = false;
};

VersionRequest ParseVersionRequest(std::span<const std::string> arguments) {
    VersionRequest request;
    std::vector<std::string> plain;
    for (const std::string& argument : arguments) {
        if (argument == "--json") {
            request.json = true;
        } else if (argument.starts_with("--")) {
            throw UsageError{"unknown option \"" + argument + "\""};
        } else {
            plain.push_back(argument);
        }
    }
    if (plain.empty() || plain.size() > 2) {
        throw UsageError{"expected FILE and an optional INDEX, got " + std::to_string(plain.size()) + " arguments"};
    }
    request.file = plain[0];
    if (plain.size() == 2) request.index = IndexArgument(plain[1]);
    return request;
}

Json FixedJson(FixedRecord& record) {
    return {{"fileVersion", DottedVersion(record.FileVersion())},
            {"productVersion", DottedVersion(record.ProductVersion())},
            {"fileFlagsMask", record.Field(FixedRecord::kFileFlagsMask)},
            {"fileFlags", record.Field(FixedRecord::kFileFlags)},
            {"fileOS", record.Field(FixedRecord::kFileOs)},
            {"fileType", record.Field(FixedRecord::kFileType)},
            {"fileSubtype", record.Field(FixedRecord::kFileSubtype)},
            {"fileDate",
             std::uint64_t{record.Field(FixedRecord::kFileDateMs)} << 32 | record.Field(FixedRecord::kFileDateLs)}};
}

void PrintVersionJson(std::ostream& out, const std::string& file, const VersionTarget& target, VersionBlock& root,
                      std::optional<FixedRecord>& record) {
    Json tables = Json::array();
    for (VersionBlock* table : StringTables(root)) {
        Json strings = Json::array();
        for (const VersionBlock& entry : table->children) {
            strings.push_back({{"key", Utf8(entry.key)}, {"value", Utf8(entry.WideText())}});
        }
        tables.push_back({{"key", Utf8(table->key)}, {"strings", std::move(strings)}});
    }
    Json translations = Json::array();
    for (std::uint32_t value : TranslationValues(root)) {
        translations.push_back({{"language", value & 0xFFFF}, {"codePage", value >> 16}});
    }
    PrintJson(out, {{"file", file},
                    {"index", target.index},
                    {"name", IdJson(target.resource->ResourceName())},
                    {"language", target.resource->LanguageId()},
                    {"fixed", record ? FixedJson(*record) : Json()},
                    {"tables", std::move(tables)},
                    {"translations", std::move(translations)}});
}

// The fixed record's numbers under the resource-script names, then key<TAB>value lines; with
// several string tables each table's lines follow a BLOCK line with its key.
void PrintVersionText(std::ostream& out, VersionBlock& root, std::optional<FixedRecord>& record) {
    if (record) {
        out << "FILEVERSION\t" << DottedVersion(record->FileVersion()) << "\nPRODUCTVERSION\t"
            << DottedVersion(record->ProductVersion()) << '\n';
    }
    const std::vector<VersionBlock*> tables = StringTables(root);
    for (VersionBlock* table : tables) {
        if (tables.size() > 1) out << "BLOCK\t" << PlainField(WideToNarrow(table->key)) << '\n';
        for (const VersionBlock& entry : table->children)
            out << PlainField(WideToNarrow(entry.key)) << '\t' << PlainField(entry.Text()) << '\n';
    }
}

}  // namespace

int RunVersion(std::span<const std::string> arguments, std::ostream& out, const WriteOptions&) {
    const VersionRequest request = ParseVersionRequest(arguments);
    return ForFile(request.file, [&] {
        TResourceModule module;
        OpenModule(module, request.file);
        const VersionTarget target = FindVersionResource(module, request.index);
        if (target.resource == nullptr) throw Error("the file has no version resource");
        VersionBlock root = DecodeVersionTree(target.resource->Data()->Bytes());
        std::optional<FixedRecord> record;
        if (!root.value.empty()) {
            try {
                record.emplace(root);
            } catch (const Error&) {
                // A root value without the signature: shown as no record, the strings still listed.
            }
        }
        if (request.json) {
            PrintVersionJson(out, request.file, target, root, record);
        } else {
            PrintVersionText(out, root, record);
        }
        return 0;
    });
}

namespace {

// `set-version FileVersion 1.2.3.4 app.exe`: FILE names nothing while a later word names a file,
// or FILE is an option. Opening "FileVersion" would only say that it cannot be opened.
void RefuseMisplacedFile(std::span<const std::string> arguments) {
    const std::string& file = arguments[0];
    if (file.starts_with("--")) throw UsageError{"FILE comes first, before the options; got \"" + file + "\""};
    std::error_code error;
    if (std::filesystem::exists(FileSystemPath(file), error)) return;
    for (const std::string& word : arguments.subspan(1)) {
        if (!word.empty() && std::filesystem::is_regular_file(FileSystemPath(word), error)) {
            throw UsageError{"FILE comes first: \"" + file + "\" names no file, while \"" + word + "\" does"};
        }
    }
}

}  // namespace

int RunSetVersion(std::span<const std::string> arguments, std::ostream& out, const WriteOptions& options) {
    if (arguments.empty()) throw UsageError{"no FILE given"};
    RefuseMisplacedFile(arguments);
    const VersionEdits edits = ParseVersionEdits(arguments.subspan(1));
    const std::string& file = arguments[0];
    return ForFile(file, [&] {
        WritableModule module(file, options);
        const VersionEditOutcome outcome = ApplyVersionEdits(module.Module(), edits);
        for (const std::string& note : outcome.notes)
            std::cerr << "restool set-version: " << file << ": " << note << '\n';
        module.SaveIfChanged(outcome.changed, out);
        for (const std::string& line : VersionEditReport(outcome)) out << file << ": " << line << '\n';
        return 0;
    });
}

}  // namespace kestrand::restool
