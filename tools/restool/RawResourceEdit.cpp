#include "RawResourceEdit.h"

#include <algorithm>

#include "Errors.h"
#include "ResourceArguments.h"

namespace kestrand::restool {

namespace {
[[noreturn]] void Refuse(const TResourceModule& module, const ResourceKey& key, const std::string& reason) {
    throw Error(module.FileName() + ": " + ResourceLabel(key.type, key.name, key.language) + ": " + reason);
}

std::string LanguageList(const std::vector<TResource*>& resources) {
    std::string list;
    for (const TResource* resource : resources) {
        list += (list.empty() ? "" : ", ") + std::to_string(resource->LanguageId());
    }
    return list;
}

// The key's matches; several languages without a language in the key are refused.
std::vector<TResource*> Matches(const TResourceModule& module, const ResourceKey& key) {
    std::vector<TResource*> found = FindResources(module, key.type, key.name, key.language);
    if (found.size() > 1 && !key.language) {
        Refuse(module, key, "exists in the languages " + LanguageList(found) + "; name one with --lang");
    }
    return found;
}
}  // namespace

std::vector<TResource*> FindResources(const TResourceModule& module, const TResourceId& type, const TResourceId& name,
                                      std::optional<std::uint16_t> language) {
    std::vector<TResource*> found;
    for (std::size_t i = 0; i < module.ResourceCount(); ++i) {
        TResource& resource = module.ResourceAt(i);
        if (resource.ResourceType() == type && resource.ResourceName() == name &&
            (!language || resource.LanguageId() == *language)) {
            found.push_back(&resource);
        }
    }
    return found;
}

TResource& FindOneResource(const TResourceModule& module, const ResourceKey& key) {
    std::vector<TResource*> found = Matches(module, key);
    if (found.empty()) Refuse(module, key, "no such resource in the file");
    return *found.front();
}

bool PutResource(TResourceModule& module, const ResourceKey& key, std::span<const std::uint8_t> data) {
    if (data.empty()) Refuse(module, key, "the new data is empty (use delete to remove a resource)");
    std::vector<TResource*> found = Matches(module, key);
    std::uint16_t language = key.language.value_or(kDefaultLanguage);
    if (!found.empty()) {
        TResource& old = *found.front();
        std::span<const std::uint8_t> current = old.Data()->Bytes();
        if (std::ranges::equal(current, data)) return false;
        language = old.LanguageId();
        module.DeleteResource(old);
    }
    // Raw bytes are put as they are: held by the generic kind, never decoded, so that no kind's
    // idea of valid content stands between the caller and the file.
    auto resource = std::make_unique<TResource>(&module, key.name, data, key.type);
    resource->SetLanguageId(language);
    module.AddResource(std::move(resource));
    return true;
}

void DeleteResource(TResourceModule& module, const ResourceKey& key) {
    module.DeleteResource(FindOneResource(module, key));
}

}  // namespace kestrand::restool
