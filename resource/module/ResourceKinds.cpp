#include "ResourceKinds.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <span>

#include "ResourceMessages.h"
#include "ResourceVersion.h"
#include "SmallKinds.h"
#include "TextConvert.h"

namespace kestrand {

namespace {

// Whether a resource of the row's type belongs to the row's kind; raw data looks at the name
// and, for streamed components, at the first bytes.
using NameRule = bool (*)(const TResourceId& name, std::span<const std::uint8_t> data);
using KindFactory = std::unique_ptr<TResource> (*)(TResourceModule* module, const TResourceId& name,
                                                   ResourceBytes data);

struct KindRow {
    std::uint16_t type;
    NameRule fits;  // none: every resource of the type
    KindFactory make;
};

// The kind's uniform constructor.
template <class Kind>
std::unique_ptr<TResource> MakeKind(TResourceModule* module, const TResourceId& name, ResourceBytes data) {
    return std::make_unique<Kind>(module, name, data);
}

// The constructor of a kind whose name is fixed: it gives the name itself.
template <class Kind>
std::unique_ptr<TResource> MakeFixedNameKind(TResourceModule* module, const TResourceId&, ResourceBytes data) {
    return std::make_unique<Kind>(module, data);
}

template <class Kind>
constexpr KindRow Row(NameRule fits = nullptr, KindFactory make = MakeKind<Kind>) {
    return {Kind::kKindType, fits, make};
}

// Fixed names compare as narrow text.
bool NamedAs(const TResourceId& name, const char* text) { return name.IsName() && WideToNarrow(name.Name()) == text; }
bool IsPackageInfo(const TResourceId& name, std::span<const std::uint8_t>) { return NamedAs(name, "PACKAGEINFO"); }
bool IsDescription(const TResourceId& name, std::span<const std::uint8_t>) { return NamedAs(name, "DESCRIPTION"); }
// A numbered raw-data resource stays raw data, whatever its bytes.
bool IsNamedComponent(const TResourceId& name, std::span<const std::uint8_t> data) {
    return name.IsName() && data.size() > 4 && std::memcmp(data.data(), "TPF0", 4) == 0;
}

// First fit wins: the special raw-data kinds come before plain raw data.
constexpr std::array kKinds{
    Row<TStringsResource>(),
    Row<TAcceleratorResource>(),
    Row<TPackageResource>(IsPackageInfo, MakeFixedNameKind<TPackageResource>),
    Row<TDescriptionResource>(IsDescription, MakeFixedNameKind<TDescriptionResource>),
    Row<TComponentResource>(IsNamedComponent),
    Row<TRCDataResource>(),
    Row<TMessagesResource>(),
    Row<TVersionInfoResource>(),
    Row<TToolbarResource>(),
};

}  // namespace

std::unique_ptr<TResource> BuildKind(TResourceModule* module, const TResourceId& type, const TResourceId& name,
                                     ResourceBytes data) {
    if (type.IsNumber()) {
        for (const KindRow& row : kKinds) {
            if (row.type != type.Number()) continue;
            if (row.fits == nullptr || row.fits(name, data.View())) return row.make(module, name, data);
        }
    }
    return std::make_unique<TResource>(module, name, data, type);
}

}  // namespace kestrand
