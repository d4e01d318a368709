#include "VersionEdit.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "Commands.h"
#include "Errors.h"
#include "PlainText.h"
#include "ResourceArguments.h"
#include "ResourceTypes.h"
#include "ResourceVersion.h"
#include "TextConvert.h"
#include "VersionTree.h"

namespace kestrand::restool {

namespace {

constexpr std::uint16_t kNewResourceLanguage = 0x0409;
constexpr std::uint32_t kNewTranslation = 0x04B00409;  // language 0x0409, code page 1200 (UTF-16)

char LowerAZ(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Keys compare as the engine's IndexOfKey compares them: a-z without regard to case.
bool SameKey(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return LowerAZ(x) == LowerAZ(y); });
}

bool IsNumberedKey(std::string_view key) { return SameKey(key, "FileVersion") || SameKey(key, "ProductVersion"); }

std::string TableKeyText(std::uint32_t translation) {
    char text[9];
    std::snprintf(text, sizeof text, "%04X%04X", static_cast<unsigned>(translation & 0xFFFF),
                  static_cast<unsigned>(translation >> 16));
    return text;
}

bool IsTableKey(std::string_view text) {
    return text.size() == 8 &&
           std::all_of(text.begin(), text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
}

VersionBlock TextBlock(std::u16string key) { return VersionBlock{std::move(key), 1, 0, {}, {}}; }

VersionBlock NewStringTable(const std::string& key) { return TextBlock(NarrowToWide(key)); }

std::uint32_t NewFileType(const std::string& fileName) {
    std::string extension = fileName.substr(std::min(fileName.rfind('.'), fileName.size()));
    std::transform(extension.begin(), extension.end(), extension.begin(), LowerAZ);
    if (extension == ".exe") return 1;  // an application
    if (extension == ".dll" || extension == ".ocx" || extension == ".cpl" || extension == ".ax") return 2;
    return 0;
}

// A version resource as a module without one gets it: the fixed record, one string table
// 040904B0 and the Translation that names it.
VersionBlock NewVersionTree(const std::string& fileName) {
    VersionBlock root{u"VS_VERSION_INFO", 0, FixedRecord::kSize, FixedRecord::Blank(NewFileType(fileName)), {}};
    VersionBlock strings = TextBlock(u"StringFileInfo");
    strings.children.push_back(NewStringTable(TableKeyText(kNewTranslation)));
    VersionBlock translation{u"Translation", 0, 4, {0x09, 0x04, 0xB0, 0x04}, {}};
    VersionBlock vars = TextBlock(u"VarFileInfo");
    vars.children.push_back(std::move(translation));
    root.children.push_back(std::move(strings));
    root.children.push_back(std::move(vars));
    return root;
}

// The tables whose strings change: every one, or the chosen one (none when the resource lacks
// it). A resource without any table gets one, named by its first translation (or 040904B0)
// unless a table was chosen.
std::vector<VersionBlock*> ChosenTables(VersionBlock& root, const std::optional<std::string>& choice) {
    std::vector<VersionBlock*> tables = StringTables(root);
    if (tables.empty()) {
        const std::vector<std::uint32_t> translations = TranslationValues(root);
        std::string key = choice ? *choice : TableKeyText(translations.empty() ? kNewTranslation : translations[0]);
        std::transform(key.begin(), key.end(), key.begin(),
                       [](char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); });
        VersionBlock* info = root.Child(u"StringFileInfo");
        if (info == nullptr) {
            // StringFileInfo comes before VarFileInfo, as every writer lays them out.
            info = &*root.children.insert(root.children.begin(), TextBlock(u"StringFileInfo"));
        }
        info->children.push_back(NewStringTable(key));
        return {&info->children.back()};
    }
    if (!choice) return tables;
    std::erase_if(tables, [&](VersionBlock* table) { return !SameKey(WideToNarrow(table->key), *choice); });
    return tables;  // hex digits: a-f in either case
}

std::string TableNames(VersionBlock& root) {
    std::string names;
    for (VersionBlock* table : StringTables(root)) names += (names.empty() ? "" : ", ") + WideToNarrow(table->key);
    return names;
}

// Sets one string of a table. A key matches without regard to case, as the system's lookup
// does, and keeps its stored spelling (another reader may compare exactly); every entry that
// matches gets the value, so no reader finds the old one. A new key comes last. True when the
// table changed.
bool SetString(VersionBlock& table, const std::string& key, const std::string& value) {
    bool found = false;
    bool changed = false;
    for (VersionBlock& entry : table.children) {
        if (!SameKey(WideToNarrow(entry.key), key)) continue;
        found = true;
        if (entry.Text() == value) continue;
        entry.SetText(value);
        changed = true;
    }
    if (found) return changed;
    VersionBlock entry = TextBlock(NarrowToWide(key));
    entry.SetText(value);
    table.children.push_back(std::move(entry));
    return true;
}

bool SetNumbers(FixedRecord& record, std::string_view key, const VersionNumbers& numbers) {
    const bool file = SameKey(key, "FileVersion");
    if ((file ? record.FileVersion() : record.ProductVersion()) == numbers) return false;
    file ? record.SetFileVersion(numbers) : record.SetProductVersion(numbers);
    return true;
}

// Runs `step`, naming the resource in front of the reason when it refuses.
template <class Step>
auto Labelled(const std::string& label, Step step) {
    try {
        return step();
    } catch (const Error& error) {
        throw Error(label + ": " + error.what());
    }
}

// Applies the values to one version resource's tree: the strings of `tables`, and the fixed
// record's numbers unless the edits set strings alone. True when the tree changed.
bool ApplyToTree(VersionBlock& root, const std::vector<VersionBlock*>& tables, const VersionEdits& edits,
                 const std::string& label, std::vector<std::string>& notes) {
    bool changed = false;
    for (const VersionValue& edit : edits.values) {
        for (VersionBlock* table : tables) changed |= SetString(*table, edit.key, edit.value);
        if (edits.part == VersionPart::StringOnly || !IsNumberedKey(edit.key)) continue;
        FixedRecord record = Labelled(label, [&] { return FixedRecord(root); });
        if (const auto numbers = ParseDottedVersion(edit.value)) {
            changed |= SetNumbers(record, edit.key, *numbers);
        } else {
            // Only an empty value allowed by --allow-empty gets here; the parser refuses the rest.
            const VersionNumbers kept =
                SameKey(edit.key, "FileVersion") ? record.FileVersion() : record.ProductVersion();
            notes.push_back(label + ": the empty " + edit.key + " sets the text alone; the fixed record keeps " +
                            DottedVersion(kept));
        }
    }
    return changed;
}

// The version resources the edits name, in list order.
std::vector<VersionTarget> ChosenVersionResources(const TResourceModule& module, const VersionEdits& edits) {
    if (edits.index || edits.firstOnly) {
        const VersionTarget target = FindVersionResource(module, edits.index);
        if (target.resource == nullptr) return {};
        return {target};
    }
    std::vector<VersionTarget> targets;
    for (std::size_t i = 0; i < module.ResourceCount(); ++i) {
        if (auto* version = dynamic_cast<TVersionInfoResource*>(&module.ResourceAt(i))) targets.push_back({version, i});
    }
    return targets;
}

std::string ChangeLabel(const TResource& resource) {
    return ResourceLabel(kVersionType, resource.ResourceName(), resource.LanguageId());
}

// A module without a version resource gets one holding the edits.
VersionEditOutcome AddVersionResource(TResourceModule& module, const VersionEdits& edits) {
    VersionEditOutcome outcome;
    const std::string label = "the new version resource";
    VersionBlock root = NewVersionTree(module.FileName());
    std::vector<VersionBlock*> tables;
    if (edits.part != VersionPart::NumbersOnly) tables = ChosenTables(root, edits.table);
    ApplyToTree(root, tables, edits, label, outcome.notes);
    const std::vector<std::uint8_t> bytes = Labelled(label, [&] { return EncodeVersionTree(root); });
    module.CreateResource(TResourceId(kVersionType), TResourceId(std::uint16_t{1}), bytes, kNewResourceLanguage);
    outcome.changed = true;
    outcome.created = true;
    outcome.changedIndexes.push_back(module.ResourceCount() - 1);
    outcome.changedLabels.push_back(ChangeLabel(module.ResourceAt(module.ResourceCount() - 1)));
    return outcome;
}

}  // namespace

std::string VersionResourceLabel(const TResource& resource, std::size_t index) {
    return "version resource " + std::to_string(index) + " (name " + PlainField(resource.ResourceName().ToNarrow()) +
           ", language " + std::to_string(resource.LanguageId()) + ")";
}

VersionTarget FindVersionResource(const TResourceModule& module, const std::optional<std::size_t>& index) {
    if (index) {
        if (*index >= module.ResourceCount()) {
            throw Error("there is no resource " + std::to_string(*index) + " (the file has " +
                        std::to_string(module.ResourceCount()) + ")");
        }
        auto* version = dynamic_cast<TVersionInfoResource*>(&module.ResourceAt(*index));
        if (version == nullptr) throw Error("resource " + std::to_string(*index) + " is no version resource");
        return {version, *index};
    }
    for (std::size_t i = 0; i < module.ResourceCount(); ++i) {
        if (auto* version = dynamic_cast<TVersionInfoResource*>(&module.ResourceAt(i))) return {version, i};
    }
    return {};
}

VersionEdits ParseVersionEdits(std::span<const std::string> words) {
    VersionEdits edits;
    std::vector<std::string> plain;
    bool partChosen = false;
    bool allowEmpty = false;
    bool optionsEnded = false;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        if (optionsEnded) {
            plain.push_back(word);
        } else if (word == "--") {
            optionsEnded = true;  // a KEY or VALUE that begins with "--" follows
        } else if (word == "--string-only" || word == "--numbers-only") {
            if (partChosen) throw UsageError{"--string-only and --numbers-only may be given once, and not both"};
            partChosen = true;
            edits.part = word == "--string-only" ? VersionPart::StringOnly : VersionPart::NumbersOnly;
        } else if (word == "--allow-empty") {
            allowEmpty = true;
        } else if (word == "--first-only") {
            edits.firstOnly = true;
        } else if (word == "--index" || word == "--table") {
            if (i + 1 == words.size()) throw UsageError{word + " needs a value"};
            const std::string& value = words[++i];
            if (word == "--index") {
                if (edits.index) throw UsageError{"--index may be given once"};
                edits.index = IndexArgument(value);
            } else {
                if (edits.table) throw UsageError{"--table may be given once"};
                if (value != "all" && !IsTableKey(value)) {
                    throw UsageError{
                        "--table needs eight hexadecimal digits (language and code page, e.g. "
                        "040904B0) or \"all\", got \"" +
                        value + "\""};
                }
                if (value != "all") edits.table = value;
            }
        } else if (word.starts_with("--")) {
            throw UsageError{"unknown option \"" + word + "\""};
        } else {
            plain.push_back(word);
        }
    }
    if (edits.index && edits.firstOnly) throw UsageError{"--index and --first-only name one resource each, not both"};
    if (plain.empty() || plain.size() % 2 != 0) {
        throw UsageError{"expected KEY VALUE pairs, got " + std::to_string(plain.size()) + " word" +
                         (plain.size() == 1 ? "" : "s")};
    }
    for (std::size_t i = 0; i < plain.size(); i += 2) {
        const std::string& key = plain[i];
        const std::string& value = plain[i + 1];
        if (key.empty()) throw UsageError{"a KEY must not be empty"};
        if (value.empty() && !allowEmpty) {
            throw UsageError{"the value of " + key +
                             " is empty (a build variable that came out empty?); give --allow-empty to store an "
                             "empty text"};
        }
        const bool dotted = ParseDottedVersion(value).has_value();
        if (edits.part == VersionPart::NumbersOnly) {
            if (!IsNumberedKey(key)) {
                throw UsageError{"--numbers-only sets FileVersion and ProductVersion only, got \"" + key + "\""};
            }
            if (!dotted) {
                throw UsageError{"--numbers-only needs a dotted version of 1 to 4 numbers 0-65535, got \"" + value +
                                 "\""};
            }
        } else if (edits.part == VersionPart::Both && IsNumberedKey(key) && !dotted && !value.empty()) {
            throw UsageError{"\"" + value + "\" is no dotted version of 1 to 4 numbers 0-65535, so " + key +
                             " would disagree with the numbers Explorer shows; give --string-only to set the text "
                             "alone"};
        }
        edits.values.push_back({key, value});
    }
    return edits;
}

VersionEditOutcome ApplyVersionEdits(TResourceModule& module, const VersionEdits& edits) {
    const std::vector<VersionTarget> targets = ChosenVersionResources(module, edits);
    if (targets.empty()) return AddVersionResource(module, edits);
    // Every resource's new bytes first: a refusal at any of them leaves the module as it was.
    VersionEditOutcome outcome;
    std::vector<std::pair<VersionTarget, std::vector<std::uint8_t>>> rewrites;
    std::string lacking;  // the resources without the chosen table, and the tables they have
    std::size_t lackingCount = 0;
    for (const VersionTarget& target : targets) {
        const std::string label = VersionResourceLabel(*target.resource, target.index);
        VersionBlock root = Labelled(label, [&] { return DecodeVersionTree(target.resource->Data()->Bytes()); });
        std::vector<VersionBlock*> tables;
        if (edits.part != VersionPart::NumbersOnly) {
            tables = ChosenTables(root, edits.table);
            if (tables.empty()) {
                lacking += (lacking.empty() ? "" : "; ") + label + " has no string table " + *edits.table +
                           " (its tables: " + TableNames(root) + ")";
                ++lackingCount;
                continue;
            }
        }
        if (ApplyToTree(root, tables, edits, label, outcome.notes)) {
            rewrites.emplace_back(target, Labelled(label, [&] { return EncodeVersionTree(root); }));
        }
    }
    if (lackingCount == targets.size()) throw Error(lacking);  // the chosen table is nowhere
    for (auto& [target, bytes] : rewrites) {
        target.resource->Data()->Assign(bytes);
        target.resource->Changed();
        outcome.changedIndexes.push_back(target.index);
        outcome.changedLabels.push_back(ChangeLabel(*target.resource));
    }
    outcome.changed = !rewrites.empty();
    return outcome;
}

std::vector<std::string> VersionEditReport(const VersionEditOutcome& outcome) {
    std::vector<std::string> lines;
    for (const std::string& label : outcome.changedLabels)
        lines.push_back((outcome.created ? "added " : "changed ") + label);
    return lines;
}

}  // namespace kestrand::restool
