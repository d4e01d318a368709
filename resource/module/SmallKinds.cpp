#include "SmallKinds.h"

#include "ComponentText.h"
#include "EngineTexts.h"
#include "Errors.h"

namespace kestrand {

// Each kind's CreateNew makes an object of that kind and type, never the generic kind of type 0.
#define KESTRAND_DEFINE_CREATE_NEW(Kind)                                                    \
    std::unique_ptr<Kind> Kind::CreateNew(TResourceModule* module, const TResourceId& name, \
                                          std::optional<TResourceId> type) {                \
        return NewWithoutData<Kind>(module, name, std::move(type));                         \
    }
KESTRAND_DEFINE_CREATE_NEW(TAcceleratorResource)
KESTRAND_DEFINE_CREATE_NEW(TRCDataResource)
KESTRAND_DEFINE_CREATE_NEW(TPackageResource)
KESTRAND_DEFINE_CREATE_NEW(TComponentResource)
KESTRAND_DEFINE_CREATE_NEW(TDescriptionResource)
KESTRAND_DEFINE_CREATE_NEW(TToolbarResource)
#undef KESTRAND_DEFINE_CREATE_NEW

std::string TAcceleratorResource::TypeText() const { return EngineText(EngineTextId::Accelerator); }
void TAcceleratorResource::Export(TMemoryStream&) { throw Error("Not yet implemented"); }

std::string TRCDataResource::TypeText() const { return EngineText(EngineTextId::RCData); }

std::string TToolbarResource::TypeText() const { return EngineText(EngineTextId::Toolbar); }

TPackageResource::TPackageResource(TResourceModule* module, const TResourceId& name, ResourceBytes data,
                                   std::optional<TResourceId> type)
    : TRCDataResource(module, name, data, std::move(type)) {
    DecodeData();
}

TPackageResource::TPackageResource(TResourceModule* module, ResourceBytes data)
    : TPackageResource(module, TResourceId(u"PACKAGEINFO"), data) {}

namespace {
// A package or unit name: at most its first 256 characters, though the whole name is consumed.
std::string PackageName(ByteReader& reader) {
    std::string name = reader.AnsiZ();
    if (name.size() > 256) name.resize(256);
    return name;
}
}  // namespace

void TPackageResource::DecodeData() {
    packageFlags_ = 0;
    requires_.Clear();
    contains_.Clear();
    ByteReader reader(Data()->Bytes(), "package information");
    try {
        packageFlags_ = reader.U32();
        for (std::uint32_t count = reader.U32(); count > 0; --count) {
            reader.Skip(1);
            requires_.Add(PackageName(reader));
        }
        for (std::uint32_t count = reader.U32(); count > 0; --count) {
            const std::uint8_t flags = reader.U8();
            reader.Skip(1);
            contains_.Add(PackageName(reader), flags);
        }
    } catch (const FormatError&) {
        // A damaged package view must not keep a module from opening; what was whole stays.
    }
}

TComponentResource::TComponentResource(TResourceModule* module, const TResourceId& name, ResourceBytes data,
                                       std::optional<TResourceId> type)
    : TRCDataResource(module, name, data, std::move(type)) {
    ConvertFormText();
}

void TComponentResource::ConvertFormText() {
    Data()->SetPosition(0);
    formText_ = ComponentToText(Data()->Bytes());
}

void TComponentResource::Changed() {
    ConvertFormText();
    TRCDataResource::Changed();
}

TDescriptionResource::TDescriptionResource(TResourceModule* module, ResourceBytes data)
    : TRCDataResource(module, TResourceId(u"DESCRIPTION"), data) {}

}  // namespace kestrand
