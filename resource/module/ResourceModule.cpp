#include "ResourceModule.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>

#include "EngineTexts.h"
#include "Errors.h"
#include "ModuleFileAccess.h"
#include "ResFile.h"
#include "ResourceKinds.h"
#include "TextConvert.h"
#include "WholeFile.h"

namespace kestrand {

// ---------------------------------------------------------------------------------------------
// TResource

TResource::TResource(TResourceModule* module, const TResourceId& name, ResourceBytes data,
                     std::optional<TResourceId> type)
    : module_(module), name_(name), data_(data.Stream()), explicitType_(std::move(type)) {}

TResource::~TResource() = default;

std::unique_ptr<TResource> TResource::CreateNew(TResourceModule* module, const TResourceId& name,
                                                std::optional<TResourceId> type) {
    return NewWithoutData<TResource>(module, name, std::move(type));
}

TResourceId TResource::ResourceType() const {
    if (explicitType_) return *explicitType_;
    return TResourceId(KindTypeId());
}

void TResource::SetData(SharedStream stream) { data_ = stream ? std::move(stream) : MakeStream(); }

std::string TResource::TypeText() const {
    // The generic kind shows its real type number where it has one; a named type has none.
    unsigned number = KindTypeId();
    if (explicitType_ && explicitType_->IsNumber()) number = explicitType_->Number();
    const std::string format = EngineText(EngineTextId::UnknownResourceType);
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, format.c_str(), number);
    return buffer;
}

std::string TResource::NameText() const {
    if (name_.IsName()) return WideToNarrow(name_.Name());
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%03u", static_cast<unsigned>(name_.Number()));
    return buffer;
}

void TResource::SetNameText(const std::string& text) {
    if (text == NameText()) return;
    RecordUndo(EngineText(EngineTextId::ChangeResourceName));
    try {
        AssignNameFromText(text);
    } catch (...) {
        Changed();
        throw;
    }
    Changed();
}

void TResource::DecodeData() {}

std::uint16_t TResource::KindTypeId() const { return 0; }

bool TResource::NeedsNumericName() const { return false; }

void TResource::Changed() {
    if (module_ != nullptr) module_->ResourceChanged(*this);
}

namespace {
// Digits only, not empty, value below 65536 (leading zeros allowed: "007" is 7).
std::optional<std::uint16_t> NumericName(const std::string& text) {
    if (text.empty()) return std::nullopt;
    std::uint32_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
        if (value > 0xFFFF) return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}
}  // namespace

void TResource::AssignNameFromText(const std::string& text) {
    if (auto number = NumericName(text)) {
        name_ = NameForNumber(*number);
        return;
    }
    if (NeedsNumericName()) throw Error(EngineText(EngineTextId::NumericIdsRequired));
    name_ = TResourceId(NarrowToWide(text));
}

TResourceId TResource::NameForNumber(std::uint16_t number) const { return TResourceId(number); }

std::optional<std::int32_t> TResource::SearchId() const {
    if (name_.IsName()) return std::nullopt;
    return name_.Number();
}

TUndoEntry TResource::CurrentState(const std::string& description) const {
    TUndoEntry entry;
    entry.Description = description;
    entry.Snapshot.Assign(data_->Bytes());
    entry.NameText = NameText();
    entry.LanguageId = languageId_;
    return entry;
}

void TResource::RecordUndo(const std::string& description) {
    redo_.clear();
    undo_.push_back(CurrentState(description));
}

void TResource::ClearHistory() noexcept {
    undo_.clear();
    redo_.clear();
}

void TResource::Restore(std::vector<TUndoEntry>& from, std::vector<TUndoEntry>& to) {
    if (from.empty()) return;
    TUndoEntry entry = std::move(from.back());
    from.pop_back();
    to.push_back(CurrentState(entry.Description));
    data_->Assign(entry.Snapshot.Bytes());
    DecodeData();
    languageId_ = static_cast<std::uint16_t>(entry.LanguageId);
    if (NameText() != entry.NameText) AssignNameFromText(entry.NameText);
    Changed();
}

void TResource::Undo() { Restore(undo_, redo_); }

void TResource::Redo() { Restore(redo_, undo_); }

// ---------------------------------------------------------------------------------------------
// TWriteableResource

void TWriteableResource::Export(TMemoryStream&) {
    if ((ExportCapabilities() & kCanExport) == 0) throw Error(EngineText(EngineTextId::CannotExport));
}

void TWriteableResource::ExportSnippet(TMemoryStream&) {
    if ((ExportCapabilities() & kCanExportSnippet) == 0) throw Error(EngineText(EngineTextId::CannotExportSnippet));
}

std::uint8_t TWriteableResource::ExportCapabilities() const { return 0; }

std::string TWriteableResource::ExportFilter() const { return {}; }

void TWriteableResource::PrepareNew() {}

void TWriteableResource::ReadImportFile(const std::string&) {}

TWriteableResource* TWriteableResource::InsertNew(std::unique_ptr<TWriteableResource> resource) {
    if (!resource) throw Error("No resource to insert");
    TResourceModule* module = resource->Module();
    if (module == nullptr) throw Error("The resource belongs to no module");
    resource->PrepareNew();
    return static_cast<TWriteableResource*>(module->AddResource(std::move(resource)));
}

TWriteableResource* TWriteableResource::ImportFile(std::unique_ptr<TWriteableResource> resource,
                                                   const std::string& fileName) {
    TWriteableResource* listed = InsertNew(std::move(resource));
    listed->ReadImportFile(fileName);
    return listed;
}

// ---------------------------------------------------------------------------------------------
// TResourceModule

TResourceModule::TResourceModule() = default;

TResourceModule::~TResourceModule() {
    destroying_ = true;
    Clear();
}

void TResourceModule::SetFileName(const std::string& fileName) {
    if (fileName == fileName_) return;
    fileName_ = fileName;
    Open();
}

TResource& TResourceModule::ResourceAt(std::size_t index) const {
    if (index >= resources_.size()) {
        throw Error("List index out of bounds (" + std::to_string(index) + ")");
    }
    return *resources_[index];
}

TResource* TResourceModule::CreateResource(const TResourceId& type, const TResourceId& name, ResourceBytes data,
                                           std::uint16_t language) {
    std::unique_ptr<TResource> resource = BuildKind(this, type, name, data);
    resource->SetLanguageId(language);
    return AddResource(std::move(resource));
}

TResource* TResourceModule::AddResource(std::unique_ptr<TResource> resource) {
    if (!resource) throw Error("No resource to add");
    if (resource->module_ == nullptr) resource->module_ = this;
    if (resource->module_ != this) throw Error("The resource belongs to another module");
    TResource* added = resource.get();
    resources_.push_back(std::move(resource));
    Raise(onAdd_, *added);
    return added;
}

void TResourceModule::DeleteResource(TResource& resource) {
    auto slot = std::find_if(resources_.begin(), resources_.end(),
                             [&](const std::unique_ptr<TResource>& listed) { return listed.get() == &resource; });
    if (slot == resources_.end()) throw Error("The resource is not in the module's list");
    std::unique_ptr<TResource> leaving = std::move(*slot);
    resources_.erase(slot);
    Raise(onDelete_, *leaving);
}

void TResourceModule::Clear() {
    while (!resources_.empty()) DeleteResource(*resources_.front());
}

TResource* TResourceModule::FindFirst(KindTest isKind, std::int32_t id) const {
    for (const auto& resource : resources_) {
        if (isKind(*resource) && resource->SearchId() == id) return resource.get();
    }
    return nullptr;
}

std::vector<std::int32_t> TResourceModule::Free(KindTest isKind, std::size_t count) const {
    std::vector<bool> used(0x10000);
    for (const auto& resource : resources_) {
        if (!isKind(*resource)) continue;
        if (const auto id = resource->SearchId(); id && *id >= 0 && *id <= 0xFFFF) used[*id] = true;
    }
    std::vector<std::int32_t> free;
    for (std::int32_t id = 0; id <= 0xFFFF && free.size() < count; ++id) {
        if (!used[id]) free.push_back(id);
    }
    return free;
}

void TResourceModule::ResourceChanged(TResource& resource) { Raise(onChange_, resource); }

void TResourceModule::Raise(const TResourceEvent& event, TResource& resource) {
    if (event && !destroying_) event(*this, resource);
}

namespace {
// The extension from the last period after the last separator or drive colon, upper case.
std::string UpperExtension(const std::string& path) {
    std::size_t period = path.find_last_of('.');
    std::size_t separator = path.find_last_of("\\/:");
    if (period == std::string::npos || (separator != std::string::npos && period < separator)) return {};
    std::string extension = path.substr(period);
    for (char& c : extension) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return extension;
}
}  // namespace

void TResourceModule::Open() {
    lastOpenCompleted_ = false;
    opened_.reset();
    Clear();
    const std::string extension = UpperExtension(fileName_);
    if (extension == ".RES" || extension == ".DCR") {
        ReadResourceFile();
    } else {
        ReadModuleFile();
    }
    lastOpenCompleted_ = true;
}

void TResourceModule::ReadResourceFile() {
    const std::vector<std::uint8_t> file = ReadWholeFile(fileName_);
    ReadResFileEntries(file, [this](const ResFileEntry& entry) {
        TResource* resource = CreateResource(entry.type, entry.name, entry.data, entry.languageId);
        resource->SetMemoryFlags(entry.memoryFlags);
        resource->SetDataVersion(entry.dataVersion);
        resource->SetVersion(entry.version);
        resource->SetCharacteristics(entry.characteristics);
    });
}

void TResourceModule::ReadModuleFile() {
    OpenedModuleFile opened = ReadModuleResources(
        fileName_, [this](const TResourceId& type, const TResourceId& name, std::uint16_t language,
                          const ResourceBytes& data) { CreateResource(type, name, data, language); });
    opened_ = std::make_unique<OpenedModuleFile>(std::move(opened));
}

void TResourceModule::SaveResources(OwnerChange ownerChange) {
    if (!UpdateApiAvailable()) throw Error(EngineText(EngineTextId::UpdateNotSupported));
    if (!lastOpenCompleted_) throw Error(EngineText(EngineTextId::SaveAfterIncompleteOpen));
    // The list borrows the identifiers; a kind's type number becomes one here, once a number.
    std::map<std::uint16_t, TResourceId> kindTypes;
    std::vector<ResourceToWrite> list;
    list.reserve(resources_.size());
    for (const auto& resource : resources_) {
        const TMemoryStream& data = *resource->Data();
        const TResourceId* type = resource->ExplicitType() ? &*resource->ExplicitType() : nullptr;
        if (type == nullptr) {
            const std::uint16_t number = resource->KindTypeId();
            type = &kindTypes.try_emplace(number, number).first->second;
        }
        list.push_back({type, &resource->ResourceName(), resource->LanguageId(), data.Bytes(), data.Source()});
    }
    WriteModuleResources(fileName_, list, opened_.get(), ownerChange);
    for (const auto& resource : resources_) resource->ClearHistory();
}

void RaiseInexactText(const std::string& resource, const std::string& what) {
    throw Error("The " + resource + " cannot be written back: " + what +
                " holds characters that the system's code page cannot show, and writing it would change them");
}

// ---------------------------------------------------------------------------------------------
// Update functions' availability

bool UpdateApiAvailable() { return UpdateApiAvailabilityOverride::Forced().value_or(SystemUpdateFunctionsFound()); }

}  // namespace kestrand
