#include "IconEdit.h"

#include <algorithm>
#include <set>

#include "Errors.h"
#include "RawResourceEdit.h"
#include "ResourceArguments.h"

namespace kestrand::restool {

namespace {
std::vector<TResource*> ResourcesOfType(const TResourceModule& module, std::uint16_t type) {
    std::vector<TResource*> found;
    for (std::size_t i = 0; i < module.ResourceCount(); ++i) {
        TResource& resource = module.ResourceAt(i);
        if (resource.ResourceType() == TResourceId(type)) found.push_back(&resource);
    }
    return found;
}

// The group's entries, none when its bytes are no group directory (it then claims no image).
std::optional<std::vector<GroupIconEntry>> EntriesOf(const TResource& group) {
    try {
        return DecodeGroupIcon(group.Data()->Bytes());
    } catch (const FormatError&) {
        return std::nullopt;
    }
}

TResource* ChooseGroup(const TResourceModule& module, const IconTarget& target, const std::string& label) {
    std::vector<TResource*> groups;
    for (TResource* group : ResourcesOfType(module, kGroupIconType)) {
        if ((!target.group || group->ResourceName() == *target.group) &&
            (!target.language || group->LanguageId() == *target.language)) {
            groups.push_back(group);
        }
    }
    if (groups.empty()) return nullptr;
    if (target.group && groups.size() > 1) {
        throw Error(module.FileName() + ": " + label + ": exists in several languages; name one with --lang");
    }
    // Resource-directory order: names before numbers, then by language.
    return *std::min_element(groups.begin(), groups.end(), [](const TResource* a, const TResource* b) {
        if (a->ResourceName() != b->ResourceName()) return a->ResourceName() < b->ResourceName();
        return a->LanguageId() < b->LanguageId();
    });
}

bool HoldsImages(const TResourceModule& module, const TResource& group, std::span<const IcoImage> images) {
    auto entries = EntriesOf(group);
    if (!entries || entries->size() != images.size()) return false;
    for (std::size_t i = 0; i < images.size(); ++i) {
        IconEntry expected = images[i].entry;
        if ((*entries)[i].entry != expected) return false;
        std::vector<TResource*> image = FindResources(module, kIconType, (*entries)[i].id, group.LanguageId());
        if (image.size() != 1 || !std::ranges::equal(image.front()->Data()->Bytes(), images[i].bytes)) return false;
    }
    return true;
}

// The lowest id from 1 up that is not in `taken`; it is then taken.
std::uint16_t TakeFreeId(std::set<std::uint32_t>& taken, const std::string& what, const TResourceModule& module) {
    for (std::uint32_t id = 1; id <= 0xFFFF; ++id) {
        if (taken.insert(id).second) return static_cast<std::uint16_t>(id);
    }
    throw Error(module.FileName() + ": " + what + ": no free id is left");
}
}  // namespace

bool ApplyIcon(TResourceModule& module, std::span<const IcoImage> images, const IconTarget& target) {
    std::string label = target.group ? ResourceLabel(kGroupIconType, *target.group, target.language) : "GROUP_ICON";
    TResource* group = ChooseGroup(module, target, label);
    if (group != nullptr && HoldsImages(module, *group, images)) return false;

    // What every other group uses stays as it is. An undecodable group hides what it uses, so
    // then nothing is removed at all.
    std::set<std::uint32_t> usedElsewhere;
    bool othersKnown = true;
    for (TResource* other : ResourcesOfType(module, kGroupIconType)) {
        if (other == group) continue;
        auto entries = EntriesOf(*other);
        if (!entries) othersKnown = false;
        for (const GroupIconEntry& entry : entries.value_or(std::vector<GroupIconEntry>{})) {
            usedElsewhere.insert(entry.id);
        }
    }

    std::uint16_t language = target.language.value_or(kDefaultLanguage);
    if (group != nullptr) {
        language = group->LanguageId();
        auto oldEntries = othersKnown ? EntriesOf(*group) : std::nullopt;
        for (const GroupIconEntry& entry : oldEntries.value_or(std::vector<GroupIconEntry>{})) {
            if (usedElsewhere.contains(entry.id)) continue;
            for (TResource* image : FindResources(module, kIconType, entry.id)) module.DeleteResource(*image);
        }
    } else {
        std::set<std::uint32_t> groupIds;
        for (TResource* other : ResourcesOfType(module, kGroupIconType)) {
            if (other->ResourceName().IsNumber()) groupIds.insert(other->ResourceName().Number());
        }
        TResourceId name = target.group ? *target.group : TResourceId(TakeFreeId(groupIds, label, module));
        auto created = std::make_unique<TResource>(&module, name, ResourceBytes{}, TResourceId(kGroupIconType));
        created->SetLanguageId(language);
        group = module.AddResource(std::move(created));
        label = ResourceLabel(kGroupIconType, name);
    }

    // Ids in use: every icon image left, in any language, and every id a group names.
    std::set<std::uint32_t> taken = usedElsewhere;
    for (TResource* image : ResourcesOfType(module, kIconType)) {
        if (image->ResourceName().IsNumber()) taken.insert(image->ResourceName().Number());
    }
    std::vector<GroupIconEntry> entries;
    for (const IcoImage& image : images) {
        std::uint16_t id = TakeFreeId(taken, label, module);
        entries.push_back({image.entry, id});
        auto resource = std::make_unique<TResource>(&module, TResourceId(id), image.bytes, TResourceId(kIconType));
        resource->SetLanguageId(language);
        module.AddResource(std::move(resource));
    }
    group->Data()->Assign(EncodeGroupIcon(entries));
    return true;
}

}  // namespace kestrand::restool
