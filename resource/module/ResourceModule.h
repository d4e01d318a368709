// The resource engine's module layer: resource objects of every kind and the module that lists them.
//
// How the pieces fit
// ------------------
// TResourceModule reads a module (EXE/DLL) or a 32-bit resource file (.RES/.DCR) and lists every
// resource as an object of the right kind, in resource-directory order (file order for .RES).
// Callers change objects and call SaveResources(), which replaces the module's whole resource set
// with the list.
//
// Ownership
//  - The module owns the resources of its list (std::unique_ptr). The only ways into the list are
//    CreateResource, AddResource(std::unique_ptr), TWriteableResource::InsertNew and ImportFile;
//    they return the raw pointer, which stays valid while the resource is listed.
//  - A listed resource leaves the list only by being destroyed through its module
//    (DeleteResource, Clear, a new FileName, the module's destruction). OnDeleteResource is raised
//    after the resource has left the list and before it is destroyed; a handler must not keep
//    the pointer.
//  - A resource built directly (constructor or a static CreateNew) belongs to its module
//    (Module() is set) but is not listed and is not saved; the caller owns it and must destroy it
//    before the module.
//  - Data() is a SharedStream: SetData(stream) makes two resource objects work on the same bytes;
//    the stream lives as long as its last holder.
//
// Writing a kind
//  - The constructor makes the object from its bytes. Every kind keeps the uniform signature
//      Kind(TResourceModule* module, const TResourceId& name,
//           std::span<const std::uint8_t> data, std::optional<TResourceId> type = std::nullopt)
//    and does its own set-up (decoding and so on) in its constructor; a constructor that throws
//    means no object is made.
//  - CreateNew, a static factory per class, makes an object for a resource that does not exist yet:
//      static std::unique_ptr<Kind> CreateNew(TResourceModule* module, const TResourceId& name, ...)
//    every kind has its own, which builds an object of that kind (and so of its type) as the
//    constructor does with no data (NewWithoutData); a kind's new object may need more (for
//    example a different name rule).
//  - InsertNew (add a new, valid empty resource) and ImportFile (add one read from a file) are
//    static on TWriteableResource because they move the object into the list; a kind customises
//    them through the protected virtual hooks PrepareNew() (give Data the content of a valid
//    empty resource) and ReadImportFile() (runs after the object joined the list, as a failing
//    import leaves it listed).
//  - Everything else a kind may change is an ordinary virtual function below; override what the
//    kind changes. A kind that keeps a decoded view rebuilds it in DecodeData(), which Undo and
//    Redo call.
//  - Name rules of the string-table kind go through NameForNumber() and SearchId().
//
// Kind selection: TResourceModule::CreateResource picks the class from one table of kinds
// (ResourceKinds.cpp), a row per class: its type, a name rule, a factory. Each class names its
// type once, `static constexpr std::uint16_t kKindType` (a constant of ResourceTypes.h), which
// the row reads and its KindTypeId() returns. The kinds live in their own units:
// ResourceVersion, ResourceMessages and SmallKinds.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ByteReader.h"
#include "FileReplacement.h"
#include "MemoryStream.h"
#include "ResourceId.h"
#include "StringList.h"

namespace kestrand {

class TResource;
class TResourceModule;
struct OpenedModuleFile;

// An event of the module: sender is the module, resource the one concerned.
using TResourceEvent = std::function<void(TResourceModule& sender, TResource& resource)>;

// One change that Undo can take back: the state just before the change.
struct TUndoEntry {
    std::string Description;  // names the change, e.g. "change resource name"
    TMemoryStream Snapshot;   // a full copy of the resource's Data
    std::string NameText;     // the resource's NameText() at that moment
    std::int32_t LanguageId = 0;
};

// A resource of any type, held as raw bytes; the generic kind and the base of all kinds.
class TResource {
public:
    // Copies `data` into a new Data stream; `type` is kept as ExplicitType (kinds pass none).
    TResource(TResourceModule* module, const TResourceId& name, ResourceBytes data,
              std::optional<TResourceId> type = std::nullopt);
    virtual ~TResource();
    TResource(const TResource&) = delete;
    TResource& operator=(const TResource&) = delete;

    // A new resource of the generic kind: the object as the constructor builds it with no data.
    static std::unique_ptr<TResource> CreateNew(TResourceModule* module, const TResourceId& name,
                                                std::optional<TResourceId> type = std::nullopt);

    TResourceModule* Module() const noexcept { return module_; }
    const TResourceId& ResourceName() const noexcept { return name_; }
    // Sets the identifier as it is (no block rule, no undo record, no notification).
    void SetResourceName(const TResourceId& name) { name_ = name; }
    const std::optional<TResourceId>& ExplicitType() const noexcept { return explicitType_; }
    // ExplicitType when set, otherwise KindTypeId() as a number: the type written on save.
    TResourceId ResourceType() const;

    const SharedStream& Data() const noexcept { return data_; }
    // Shares `stream` (not a copy); a null stream is replaced by an empty one.
    void SetData(SharedStream stream);

    std::uint16_t LanguageId() const noexcept { return languageId_; }
    void SetLanguageId(std::uint16_t value) noexcept { languageId_ = value; }
    std::uint16_t MemoryFlags() const noexcept { return memoryFlags_; }
    void SetMemoryFlags(std::uint16_t value) noexcept { memoryFlags_ = value; }
    std::uint32_t DataVersion() const noexcept { return dataVersion_; }
    void SetDataVersion(std::uint32_t value) noexcept { dataVersion_ = value; }
    std::uint32_t Version() const noexcept { return version_; }
    void SetVersion(std::uint32_t value) noexcept { version_ = value; }
    std::uint32_t Characteristics() const noexcept { return characteristics_; }
    void SetCharacteristics(std::uint32_t value) noexcept { characteristics_ = value; }

    // What a kind shows (its type and name as text), how it reads its bytes and answers to a
    // change, and its undo history.
    virtual std::string TypeText() const;
    virtual std::string NameText() const;  // numbers as at least three digits ("007")
    virtual void SetNameText(const std::string& text);
    virtual void DecodeData();
    virtual std::uint16_t KindTypeId() const;
    virtual bool NeedsNumericName() const;
    virtual void Changed();
    virtual void Undo();
    virtual void Redo();

    // Sets ResourceName from text: digits below 65536 give a number (through NameForNumber),
    // anything else a name, or the numeric-ID error when the kind needs numbers.
    void AssignNameFromText(const std::string& text);
    // The identifier that the numeric text `number` stands for; the string-table kind maps a
    // string id to its block.
    virtual TResourceId NameForNumber(std::uint16_t number) const;
    // The number FindResourceById compares, none for a named resource; the string-table kind
    // gives its 0-based block.
    virtual std::optional<std::int32_t> SearchId() const;

    // Undo history: call just before a change.
    void RecordUndo(const std::string& description);
    bool CanUndo() const noexcept { return !undo_.empty(); }
    bool CanRedo() const noexcept { return !redo_.empty(); }
    void ClearHistory() noexcept;

protected:
    // What every kind's CreateNew does: the kind's own constructor with no data.
    template <class Kind>
    static std::unique_ptr<Kind> NewWithoutData(TResourceModule* module, const TResourceId& name,
                                                std::optional<TResourceId> type) {
        return std::make_unique<Kind>(module, name, std::span<const std::uint8_t>{}, std::move(type));
    }

private:
    friend class TResourceModule;  // adopts a resource built without a module
    TUndoEntry CurrentState(const std::string& description) const;
    void Restore(std::vector<TUndoEntry>& from, std::vector<TUndoEntry>& to);

    TResourceModule* module_;
    TResourceId name_;
    SharedStream data_;
    std::uint16_t languageId_ = 0;
    std::uint16_t memoryFlags_ = 0;
    std::uint32_t dataVersion_ = 0;
    std::uint32_t version_ = 0;
    std::uint32_t characteristics_ = 0;
    std::optional<TResourceId> explicitType_;
    std::vector<TUndoEntry> undo_;  // newest at the back
    std::vector<TUndoEntry> redo_;
};

// A resource that can be exported, created new and imported.
class TWriteableResource : public TResource {
public:
    using TResource::TResource;

    // Bits of ExportCapabilities().
    static constexpr std::uint8_t kCanExport = 1;
    static constexpr std::uint8_t kCanExportSnippet = 2;

    virtual void Export(TMemoryStream& stream);         // the content as a file of its own
    virtual void ExportSnippet(TMemoryStream& stream);  // the content as resource-script text
    virtual std::uint8_t ExportCapabilities() const;    // which of the two it offers
    virtual std::string ExportFilter() const;           // file dialog filter for the export

    // Adds a new resource: makes it a valid empty one (PrepareNew) and moves it into its
    // module's list. Raises when it belongs to no module.
    static TWriteableResource* InsertNew(std::unique_ptr<TWriteableResource> resource);
    // Adds a resource read from a file: InsertNew, then ReadImportFile(fileName) on the listed object.
    static TWriteableResource* ImportFile(std::unique_ptr<TWriteableResource> resource, const std::string& fileName);

protected:
    virtual void PrepareNew();
    virtual void ReadImportFile(const std::string& fileName);
};

// Lists the resources of one file and writes them back.
class TResourceModule {
public:
    TResourceModule();
    ~TResourceModule();
    TResourceModule(const TResourceModule&) = delete;
    TResourceModule& operator=(const TResourceModule&) = delete;

    const std::string& FileName() const noexcept { return fileName_; }
    // A new name clears the list and reads the file; the same name (case counts) does nothing.
    void SetFileName(const std::string& fileName);

    std::size_t ResourceCount() const noexcept { return resources_.size(); }
    // Raises kestrand::Error for an index outside 0 .. ResourceCount() - 1.
    TResource& ResourceAt(std::size_t index) const;

    // Builds the resource's kind (kind selection), sets its language and adds it.
    TResource* CreateResource(const TResourceId& type, const TResourceId& name, ResourceBytes data,
                              std::uint16_t language);
    // Appends to the list, then raises OnAddResource. The resource must belong to this module
    // (one with no module is adopted).
    TResource* AddResource(std::unique_ptr<TResource> resource);
    // Takes a listed resource out of the list, raises OnDeleteResource and destroys it.
    void DeleteResource(TResource& resource);
    // Destroys every listed resource, always the first one, until the list is empty.
    void Clear();

    // The first listed resource of class Kind (or derived) whose SearchId() equals id.
    template <class Kind>
    TResource* FindResourceById(std::int32_t id) const {
        return FindFirst([](const TResource& r) { return dynamic_cast<const Kind*>(&r) != nullptr; }, id);
    }
    template <class Kind>
    bool IsIdFree(std::int32_t id) const {
        return FindResourceById<Kind>(id) == nullptr;
    }
    // The lowest id from 0 upward that no listed Kind uses; 65536 when 0 .. 65535 are all taken.
    template <class Kind>
    std::int32_t FirstFreeId() const {
        const std::vector<std::int32_t> free = FreeIds<Kind>(1);
        return free.empty() ? 0x10000 : free.front();
    }
    // The `count` lowest ids of 0 .. 65535 that no listed Kind uses (fewer when fewer are free),
    // found in one pass over the list.
    template <class Kind>
    std::vector<std::int32_t> FreeIds(std::size_t count) const {
        return Free([](const TResource& r) { return dynamic_cast<const Kind*>(&r) != nullptr; }, count);
    }

    // Raises OnChangeResource; TResource::Changed calls it.
    void ResourceChanged(TResource& resource);
    // Replaces the file's whole resource set with the list, all or nothing; then clears every
    // listed resource's history. Refused while the last open stopped on an error: the list then
    // holds only part of the file, and writing it would drop the rest. Where the file's owner and
    // group cannot be kept, as `ownerChange` says (OwnerNotKept, or the file becomes the writer's).
    void SaveResources(OwnerChange ownerChange = OwnerChange::Refuse);

    const TResourceEvent& OnAddResource() const noexcept { return onAdd_; }
    void SetOnAddResource(TResourceEvent handler) { onAdd_ = std::move(handler); }
    const TResourceEvent& OnChangeResource() const noexcept { return onChange_; }
    void SetOnChangeResource(TResourceEvent handler) { onChange_ = std::move(handler); }
    const TResourceEvent& OnDeleteResource() const noexcept { return onDelete_; }
    void SetOnDeleteResource(TResourceEvent handler) { onDelete_ = std::move(handler); }

    bool Destroying() const noexcept { return destroying_; }

private:
    using KindTest = bool (*)(const TResource&);
    TResource* FindFirst(KindTest isKind, std::int32_t id) const;
    std::vector<std::int32_t> Free(KindTest isKind, std::size_t count) const;
    void Open();
    void ReadResourceFile();
    void ReadModuleFile();
    void Raise(const TResourceEvent& event, TResource& resource);

    std::string fileName_;
    std::deque<std::unique_ptr<TResource>> resources_;  // a deque: Clear takes from the front
    TResourceEvent onAdd_;
    TResourceEvent onChange_;
    TResourceEvent onDelete_;
    bool destroying_ = false;
    // False from an open that stopped on an error (SetFileName) until an open completes.
    bool lastOpenCompleted_ = true;
    // The module file the last open read (none for a resource file): the save is made of it.
    std::unique_ptr<OpenedModuleFile> opened_;
};

// Refuses to rebuild `resource` ("version resource" ...) from decoded text, as `what` (e.g. the
// value of "CompanyName") was decoded into narrow text that cannot hold it: writing the text
// back would change it.
[[noreturn]] void RaiseInexactText(const std::string& resource, const std::string& what);

// True when the resource-update functions of the system are at hand (Windows builds: all three
// found in kernel32.dll at program start; other builds: the portable writer, always), unless an
// UpdateApiAvailabilityOverride (ModuleBackend.h) says otherwise.
bool UpdateApiAvailable();

}  // namespace kestrand
