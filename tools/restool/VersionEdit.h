// Version editing on an open module, without saving: several KEY VALUE pairs in one go, the
// fixed-information record's numbers kept in step with FileVersion and ProductVersion, a chosen
// string table or every one, any version resource of the module, and a new version resource for a
// module that has none. set-version and any command that saves several changes at once use it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ResourceModule.h"
#include "ResourceVersion.h"

namespace kestrand::restool {

// Which parts a FileVersion or ProductVersion value sets. Other keys are strings only.
enum class VersionPart {
    Both,         // the string, and the fixed record's numbers when the value is a dotted version
    StringOnly,   // the string alone
    NumbersOnly,  // the fixed record's numbers alone; the value must be a dotted version
};

struct VersionValue {
    std::string key;
    std::string value;
};

struct VersionEdits {
    std::vector<VersionValue> values;  // applied in this order
    VersionPart part = VersionPart::Both;
    // Which version resources change: the one at list index `index`; else the first one when
    // `firstOnly`; else every one. A module without any gets a new one.
    std::optional<std::size_t> index;
    bool firstOnly = false;
    // The string table ("040904B0", any letter case) whose strings change; none: every table. A
    // version resource without that table is left as it is.
    std::optional<std::string> table;
};

struct VersionEditOutcome {
    bool changed = false;                     // the module's resources differ from what was read
    bool created = false;                     // a new version resource was added
    std::vector<std::size_t> changedIndexes;  // list indexes of the version resources changed or added
    std::vector<std::string> changedLabels;   // the same resources as messages name them: "VERSION 1 (language 1033)"
    std::vector<std::string> notes;           // what the user should know (a value that set no numbers)
};

// Words after FILE: KEY VALUE pairs and the options --string-only, --numbers-only, --index N,
// --first-only, --table KEY|all and --allow-empty, in any order. Raises UsageError for words that
// do not form such a list, for an empty VALUE without --allow-empty, and for a FileVersion or
// ProductVersion VALUE that is no dotted version unless --string-only says the text is meant (an
// empty one allowed by --allow-empty is text too): a stamp must never leave the numbers that
// Explorer shows behind the text.
VersionEdits ParseVersionEdits(std::span<const std::string> words);

// Applies the edits to the module's resources; the caller saves (or not, when nothing changed).
// Raises kestrand::Error naming the resource and the reason when an edit is refused; the module
// is then unchanged.
VersionEditOutcome ApplyVersionEdits(TResourceModule& module, const VersionEdits& edits);

// One line per resource changed, in list order: "changed VERSION 1 (language 1041)", or "added
// ..." for a new one. List indexes are not said: a save lays the resources out anew.
std::vector<std::string> VersionEditReport(const VersionEditOutcome& outcome);

struct VersionTarget {
    TVersionInfoResource* resource = nullptr;  // none: the module has no version resource
    std::size_t index = 0;
};
// The version resource at list index `index`, or the first one; raises Error naming the index when
// that resource is missing or of another kind.
VersionTarget FindVersionResource(const TResourceModule& module, const std::optional<std::size_t>& index);
// "version resource 25 (name 1, language 1033)".
std::string VersionResourceLabel(const TResource& resource, std::size_t index);

}  // namespace kestrand::restool
