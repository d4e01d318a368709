/*
 * Builds borrowed write entries, which stay valid only while the source list is unchanged, and
 * keeps the process-wide forced answer about the update functions.
 */
#include "ModuleBackend.h"

namespace kestrand {

std::vector<ResourceToWrite> ResourcesToWrite(const std::vector<RawResource>& resources) {
    std::vector<ResourceToWrite> views;
    views.reserve(resources.size());
    for (const auto& resource : resources)
        views.push_back({&resource.type, &resource.name, resource.language, resource.data});
    return views;
}

std::optional<bool>& UpdateApiAvailabilityOverride::Slot() noexcept {
    static std::optional<bool> forced;
    return forced;
}

// Saving the earlier answer lets overrides nest, provided they end in reverse order.
UpdateApiAvailabilityOverride::UpdateApiAvailabilityOverride(bool available) : previous_(Slot()) { Slot() = available; }

UpdateApiAvailabilityOverride::~UpdateApiAvailabilityOverride() { Slot() = previous_; }

}  // namespace kestrand
