// Replacing or adding an icon group of an open module from the images of a .ico file.
// Nothing here saves.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "IconCodec.h"
#include "ResourceModule.h"
#include "ResourceTypes.h"

namespace kestrand::restool {

struct IconTarget {
    // None: the group Windows Explorer shows, the first in resource-directory order; a new
    // group (the lowest free id from 1) when the module has none.
    std::optional<TResourceId> group;
    std::optional<std::uint16_t> language;  // none: the group's one language (new: kDefaultLanguage)
};

// Makes the group hold `images`. The group's old images that no other group uses are removed;
// an image another group uses is never changed; the new images take ids that no icon image and
// no group uses. Returns false when the group already holds exactly these images. Raises
// kestrand::Error naming the file and the group when the target is ambiguous or no ids are free.
bool ApplyIcon(TResourceModule& module, std::span<const IcoImage> images, const IconTarget& target);

}  // namespace kestrand::restool
