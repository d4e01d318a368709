#include "StringEdit.h"

#include <set>

#include "Errors.h"
#include "RawResourceEdit.h"
#include "ResourceArguments.h"
#include "ResourceTypes.h"
#include "TextTableCodec.h"

namespace kestrand::restool {

namespace {

TResourceId BlockOf(std::uint16_t id) { return TResourceId(StringBlockNumber(id)); }

std::string Label(std::uint16_t id, std::optional<std::uint16_t> language) {
    return "string " + std::to_string(id) + (language ? " (language " + std::to_string(*language) + ")" : "");
}

StringSlots SlotsOf(const TResource& block, std::uint16_t id) {
    try {
        return ReadStringSlots(block.Data()->Bytes());
    } catch (const FormatError& error) {
        throw FormatError(Label(id, block.LanguageId()) + ": " + error.Message());
    }
}

// The language a new block gets without --lang: the one every string table of the module has.
std::uint16_t NewBlockLanguage(const TResourceModule& module) {
    std::set<std::uint16_t> languages;
    for (std::size_t i = 0; i < module.ResourceCount(); ++i) {
        const TResource& resource = module.ResourceAt(i);
        if (resource.ResourceType() == TResourceId(kStringType)) languages.insert(resource.LanguageId());
    }
    return languages.size() == 1 ? *languages.begin() : kDefaultLanguage;
}

}  // namespace

std::vector<StringInLanguage> ReadModuleString(const TResourceModule& module, std::uint16_t id,
                                               std::optional<std::uint16_t> language) {
    std::vector<StringInLanguage> found;
    for (const TResource* block : FindResources(module, kStringType, BlockOf(id), language)) {
        std::u16string text = SlotsOf(*block, id)[StringSlot(id)];
        if (!text.empty()) found.push_back({block->LanguageId(), std::move(text)});
    }
    if (found.empty()) throw Error(Label(id, language) + ": no such string");
    return found;
}

std::vector<StringChange> SetModuleString(TResourceModule& module, std::uint16_t id, const std::u16string& text,
                                          std::optional<std::uint16_t> language) {
    // Every block's new bytes first: a damaged one leaves the module as it was.
    std::vector<std::pair<TResource*, std::vector<std::uint8_t>>> rewrites;
    const std::vector<TResource*> blocks = FindResources(module, kStringType, BlockOf(id), language);
    for (TResource* block : blocks) {
        StringSlots slots = SlotsOf(*block, id);
        if (slots[StringSlot(id)] == text) continue;
        slots[StringSlot(id)] = text;
        rewrites.emplace_back(block, WriteStringSlots(slots));
    }
    std::vector<StringChange> changes;
    for (auto& [block, bytes] : rewrites) {
        block->Data()->Assign(bytes);
        block->Changed();
        changes.push_back({block->LanguageId(), false});
    }
    if (blocks.empty() && !text.empty()) {
        StringSlots slots;
        slots[StringSlot(id)] = text;
        const std::uint16_t added = language.value_or(NewBlockLanguage(module));
        module.CreateResource(TResourceId(kStringType), BlockOf(id), WriteStringSlots(slots), added);
        changes.push_back({added, true});
    }
    return changes;
}

}  // namespace kestrand::restool
