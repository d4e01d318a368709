/*
 * Keeps the texts in a compile-time array indexed by the numeric value of the id, so a lookup
 * needs no search. The id stored beside each text serves the compile-time check that array and
 * enum agree; EngineText itself reads just the text.
 */
#include "EngineTexts.h"

#include <array>
#include <cstddef>
#include <utility>

namespace kestrand {

namespace {
// In id order; the static_assert below catches an id added without a text.
constexpr std::array kTexts{
    std::pair{EngineTextId::RCData, "RC Data"},
    std::pair{EngineTextId::Accelerator, "Accelerator"},
    std::pair{EngineTextId::Toolbar, "Toolbar"},
    std::pair{EngineTextId::Version, "Version"},
    std::pair{EngineTextId::Strings, "Strings"},
    std::pair{EngineTextId::MessageTable, "Message Table"},
    std::pair{EngineTextId::UnknownResourceType, "Unknown resource type - %8.8x"},
    std::pair{EngineTextId::ChangeResourceName, "change resource name"},
    std::pair{EngineTextId::AddString, "add string"},
    std::pair{EngineTextId::ChangeString, "change string"},
    std::pair{EngineTextId::NumericIdsRequired, "String, Icon && Cursor resources must have numeric IDs"},
    std::pair{EngineTextId::StringNumericIdsRequired, "String resources must have numeric IDs"},
    std::pair{EngineTextId::CannotExport, "The resource cannot be exported"},
    std::pair{EngineTextId::CannotExportSnippet, "The resource cannot be exported to a resource snippet"},
    std::pair{EngineTextId::UpdateNotSupported, "The operating system does not support updating resources in modules"},
    std::pair{EngineTextId::SaveAfterIncompleteOpen,
              "Cannot save: the file's last opening stopped on an error, so only part of its resources "
              "were read and saving would remove the rest. Setting the same FileName again does not read it "
              "again: read the file with a new module, or set another FileName first."},
    std::pair{EngineTextId::InvalidVersionInfo, "Invalid version info resource"},
    std::pair{EngineTextId::VersionWithoutFixedInfo, "Invalid version resource"},
    std::pair{EngineTextId::TextFilesFilter, "Text files (*.txt)|*.txt"},
};
// Compares each stored id with its index. Swapping two entries, or leaving one out in the middle,
// makes an id differ from its index and stops the build.
constexpr bool InIdOrder() {
    for (std::size_t i = 0; i < kTexts.size(); ++i) {
        if (static_cast<std::size_t>(kTexts[i].first) != i) return false;
    }
    // Ids count up from 0 without gaps, so the last one plus one is the expected number of texts.
    // This relies on TextFilesFilter staying last in the enum.
    return kTexts.size() == static_cast<std::size_t>(EngineTextId::TextFilesFilter) + 1;
}
static_assert(InIdOrder(), "every EngineTextId needs its text, in id order");
}  // namespace

// Returns a copy the caller may change; format placeholders are still unfilled. A value cast from
// outside the enum's range makes at() throw std::out_of_range.
std::string EngineText(EngineTextId id) { return kTexts.at(static_cast<std::size_t>(id)).second; }

}  // namespace kestrand
