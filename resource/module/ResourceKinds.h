// Kind selection: which class a resource read from a file gets. The kinds are one table in
// ResourceKinds.cpp, a row per class; each class names its own type (kKindType).
#pragma once

#include <memory>

#include "ResourceModule.h"

namespace kestrand {

// The object for a resource of `type`: the first row of the table whose type and name rule fit,
// or the generic kind that keeps `type` when none does.
std::unique_ptr<TResource> BuildKind(TResourceModule* module, const TResourceId& type, const TResourceId& name,
                                     ResourceBytes data);

}  // namespace kestrand
