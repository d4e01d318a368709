// Adding, replacing, deleting and reading one resource of an open module by type, name and
// language. Nothing here saves: the caller saves once after every change it wants.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "ResourceModule.h"

namespace kestrand::restool {

struct ResourceKey {
    TResourceId type;
    TResourceId name;                       // as the file stores it (see ParseResourceName)
    std::optional<std::uint16_t> language;  // none: the one language the resource has
};

// The listed resources of that type and name (and language, when given), in list order.
std::vector<TResource*> FindResources(const TResourceModule& module, const TResourceId& type, const TResourceId& name,
                                      std::optional<std::uint16_t> language = std::nullopt);

// The one resource the key names. Raises kestrand::Error naming the file and the resource when
// there is none, or when it exists in several languages and the key names none.
TResource& FindOneResource(const TResourceModule& module, const ResourceKey& key);

// Adds the resource, or replaces the bytes of the one the key names; without a language a new
// resource gets kDefaultLanguage. Returns false when the resource already holds these bytes.
// Raises for empty data (no bytes would remove the resource) and as FindOneResource does.
bool PutResource(TResourceModule& module, const ResourceKey& key, std::span<const std::uint8_t> data);

// Takes the resource out of the list. Raises as FindOneResource does.
void DeleteResource(TResourceModule& module, const ResourceKey& key);

}  // namespace kestrand::restool
