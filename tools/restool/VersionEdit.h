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
    // The list index of the version resource to edit; none: the first one, or a new one when the
    // module has no version resource.
    std::optional<std::size_t> index;
    // The string table ("040904B0", any letter case) whose strings change; none: every table.
    std::optional<std::string> table;
};

struct VersionEditOutcome {
    bool changed = false;            // the module's resources differ from what was read
    bool created = false;            // a new version resource was added
    std::size_t index = 0;           // list index of the edited resource
    std::vector<std::string> notes;  // what the user should know (a value that set no numbers)
};

// Words after FILE: KEY VALUE pairs and the options --string-only, --numbers-only, --index N and
// --table KEY|all, in any order. Raises UsageError for words that do not form such a list.
VersionEdits ParseVersionEdits(std::span<const std::string> words);

// Applies the edits to the module's resources; the caller saves (or not, when nothing changed).
// Raises kestrand::Error naming the resource and the reason when an edit is refused; the module
// is then unchanged.
VersionEditOutcome ApplyVersionEdits(TResourceModule& module, const VersionEdits& edits);

struct VersionTarget {
    TVersionInfoResource* resource = nullptr;  // none: the module has no version resource
    std::size_t index = 0;
};
// The version resource at list index `index`, or the first one; raises Error naming the index when
// that resource is missing or of another kind.
VersionTarget FindVersionResource(const TResourceModule& module, const std::optional<std::size_t>& index);

}  // namespace kestrand::restool
