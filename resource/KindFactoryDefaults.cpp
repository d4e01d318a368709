// TEMPORARY stand-ins for the kind builders of the units ResourceVersion (version information)
// and ResourceMessages (string and message tables): until those units define them, resources
// of types 16, 6 and 11 are kept as the generic kind with their type in ExplicitType, so they
// still read and save unchanged. Whoever adds MakeVersionInfoResource, MakeStringsResource or
// MakeMessagesResource to their unit removes it from this file (and this file when it is empty).
#include "ResourceModule.h"

namespace kestrand {

std::unique_ptr<TResource> MakeStringsResource(TResourceModule* module, const TResourceId& name,
                                               std::span<const std::uint8_t> data) {
    return std::make_unique<TResource>(module, name, data, TResourceId(std::uint16_t{6}));
}

std::unique_ptr<TResource> MakeMessagesResource(TResourceModule* module, const TResourceId& name,
                                                std::span<const std::uint8_t> data) {
    return std::make_unique<TResource>(module, name, data, TResourceId(std::uint16_t{11}));
}

}  // namespace kestrand
