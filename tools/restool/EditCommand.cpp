// edit: several changes to one module in one all-or-nothing save, for build scripts that make
// one pass per file. The changes apply in the order given; every input file is read before the
// module is opened, and the module is written once, only when every change succeeded.
#include <algorithm>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <set>
#include <string_view>

#include "Commands.h"
#include "IconEdit.h"
#include "ManifestEdit.h"
#include "ModuleChanges.h"
#include "RawResourceEdit.h"
#include "ResourceArguments.h"
#include "VersionEdit.h"
#include "WholeFile.h"

namespace kestrand::restool {

namespace {
// One change: applied to the open module, it answers whether it changed anything.
using Change = std::function<bool(TResourceModule&)>;

// One option of the command line with its words and the modifiers given after it.
struct Step {
    std::string option;
    std::vector<std::string> words;
    std::optional<std::uint16_t> language;
    std::optional<std::string> group;
    std::vector<std::string> versionOptions;  // set-version's options, given after --set-version
};

// A word that changes the step before it: the options it may follow, whether a value comes with
// it, and what it sets in the step.
struct Modifier {
    std::string_view name;
    std::vector<std::string_view> follows;
    bool takesValue;
    void (*apply)(Step& step, const std::string& name, const std::optional<std::string>& value);
};

void SetLanguage(Step& step, const std::string&, const std::optional<std::string>& value) {
    step.language = ParseLanguage(*value);
}

void SetGroup(Step& step, const std::string&, const std::optional<std::string>& value) { step.group = *value; }

// set-version's own options travel with the step, to be read as set-version reads them.
void KeepVersionOption(Step& step, const std::string& name, const std::optional<std::string>& value) {
    step.versionOptions.push_back(name);
    if (value) step.versionOptions.push_back(*value);
}

const std::vector<Modifier>& Modifiers() {
    static const std::vector<Modifier> modifiers{
        {"--lang", {"--put", "--delete", "--icon"}, true, SetLanguage},
        {"--group", {"--icon"}, true, SetGroup},
        {"--string-only", {"--set-version"}, false, KeepVersionOption},
        {"--numbers-only", {"--set-version"}, false, KeepVersionOption},
        {"--table", {"--set-version"}, true, KeepVersionOption},
        {"--index", {"--set-version"}, true, KeepVersionOption},
        {"--first-only", {"--set-version"}, false, KeepVersionOption},
        {"--allow-empty", {"--set-version"}, false, KeepVersionOption},
    };
    return modifiers;
}

const Modifier* FindModifier(const std::string& word) {
    for (const Modifier& modifier : Modifiers()) {
        if (modifier.name == word) return &modifier;
    }
    return nullptr;
}

// "--a", "--a or --b", "--a, --b or --c".
std::string OneOf(const std::vector<std::string_view>& options) {
    std::string text;
    for (std::size_t i = 0; i < options.size(); ++i) {
        if (i > 0) text += i + 1 == options.size() ? " or " : ", ";
        text += options[i];
    }
    return text;
}

std::size_t WordCount(const std::string& option) {
    if (option == "--set-version" || option == "--delete") return 2;
    if (option == "--icon" || option == "--manifest" || option == "--level") return 1;
    if (option == "--put") return 3;
    throw UsageError{"unknown option \"" + option + "\""};
}

std::vector<Step> ParseSteps(std::span<const std::string> words) {
    std::vector<Step> steps;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& option = words[i];
        if (const Modifier* modifier = FindModifier(option)) {
            if (steps.empty() || std::ranges::find(modifier->follows, steps.back().option) == modifier->follows.end()) {
                throw UsageError{option + " belongs after " + OneOf(modifier->follows)};
            }
            std::optional<std::string> value;
            if (modifier->takesValue) {
                if (i + 1 == words.size()) throw UsageError{option + " needs a value"};
                value = words[++i];
            }
            modifier->apply(steps.back(), option, value);
            continue;
        }
        std::size_t count = WordCount(option);
        if (words.size() - i - 1 < count) {
            throw UsageError{option + " needs " + std::to_string(count) + " value" + (count == 1 ? "" : "s")};
        }
        steps.push_back({option, {words.begin() + i + 1, words.begin() + i + 1 + count}, {}, {}, {}});
        i += count;
    }
    if (steps.empty()) throw UsageError{"no change given"};
    return steps;
}

// What the changes say after the save: one line per version resource, however many steps changed it.
struct EditReport {
    std::set<std::string> resources;
    std::vector<std::string> lines;
};

// The change a step stands for, with its input file already read. What it has to say after the
// save goes to `report`.
Change MakeChange(const Step& step, bool isDll, EditReport& report) {
    const std::vector<std::string>& w = step.words;
    if (step.option == "--set-version") {
        // "--" lets a KEY or VALUE begin with "--".
        std::vector<std::string> words = step.versionOptions;
        words.insert(words.end(), {"--", w[0], w[1]});
        VersionEdits edits = ParseVersionEdits(words);
        return [edits, &report](TResourceModule& module) {
            VersionEditOutcome outcome = ApplyVersionEdits(module, edits);
            for (const std::string& note : outcome.notes) {
                std::cerr << "restool edit: " << module.FileName() << ": " << note << '\n';
            }
            const std::vector<std::string> lines = VersionEditReport(outcome);
            for (std::size_t i = 0; i < lines.size(); ++i) {
                if (report.resources.insert(outcome.changedLabels[i]).second) report.lines.push_back(lines[i]);
            }
            return outcome.changed;
        };
    }
    if (step.option == "--icon") {
        auto bytes = std::make_shared<std::vector<std::uint8_t>>();
        auto images = std::make_shared<std::vector<IcoImage>>(ReadIconFile(w[0], *bytes));
        IconTarget target{std::nullopt, step.language};
        if (step.group) target.group = ParseResourceName(*step.group);
        return [bytes, images, target](TResourceModule& module) { return ApplyIcon(module, *images, target); };
    }
    if (step.option == "--manifest") {
        auto xml = std::make_shared<std::vector<std::uint8_t>>(ReadWholeFile(w[0]));
        return [xml, isDll](TResourceModule& module) { return ApplyManifest(module, *xml, isDll); };
    }
    if (step.option == "--level") {
        std::string level = LevelArgument(w[0]);
        return [level, isDll](TResourceModule& module) { return ApplyExecutionLevel(module, level, isDll); };
    }
    ResourceKey key{ParseResourceType(w[0]), ParseResourceName(w[1]), step.language};
    if (step.option == "--put") {
        auto data = std::make_shared<std::vector<std::uint8_t>>(ReadWholeFile(w[2]));
        return [key, data](TResourceModule& module) { return PutResource(module, key, *data); };
    }
    return [key](TResourceModule& module) {
        DeleteResource(module, key);
        return true;
    };
}
}  // namespace

int RunEdit(std::span<const std::string> arguments, std::ostream& out, const WriteOptions& options) {
    if (arguments.size() < 2) throw UsageError{"expected FILE and at least one change"};
    const std::string& file = arguments[0];
    std::vector<Step> steps = ParseSteps(arguments.subspan(1));
    bool needsKind = std::any_of(steps.begin(), steps.end(),
                                 [](const Step& s) { return s.option == "--manifest" || s.option == "--level"; });
    RequireRegularFile(file);
    bool isDll = needsKind && ModuleIsDll(file);
    EditReport report;
    std::vector<Change> changes;
    for (const Step& step : steps) changes.push_back(MakeChange(step, isDll, report));

    return ForFile(file, [&] {
        WritableModule module(file, options);
        bool changed = false;
        for (const Change& change : changes) changed = change(module.Module()) || changed;
        module.SaveIfChanged(changed, out);
        for (const std::string& line : report.lines) out << file << ": " << line << '\n';
        return 0;
    });
}

}  // namespace kestrand::restool
