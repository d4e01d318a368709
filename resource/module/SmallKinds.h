// The small kinds: accelerator tables, raw data (and the three raw-data resources with a view
// of their own: package information, streamed components, the description) and toolbars.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "ResourceModule.h"
#include "ResourceTypes.h"
#include "StringList.h"

namespace kestrand {

// Accelerator table.
class TAcceleratorResource : public TWriteableResource {
public:
    static constexpr std::uint16_t kKindType = kAcceleratorType;
    using TWriteableResource::TWriteableResource;
    static std::unique_ptr<TAcceleratorResource> CreateNew(TResourceModule* module, const TResourceId& name,
                                                           std::optional<TResourceId> type = std::nullopt);
    std::string TypeText() const override;
    std::uint16_t KindTypeId() const override { return kKindType; }
    void Export(TMemoryStream& stream) override;  // "Not yet implemented"
};

// Raw data.
class TRCDataResource : public TWriteableResource {
public:
    static constexpr std::uint16_t kKindType = kRCDataType;
    using TWriteableResource::TWriteableResource;
    static std::unique_ptr<TRCDataResource> CreateNew(TResourceModule* module, const TResourceId& name,
                                                      std::optional<TResourceId> type = std::nullopt);
    std::string TypeText() const override;
    std::uint16_t KindTypeId() const override { return kKindType; }
};

// The raw-data resource "PACKAGEINFO": the package's flags, required packages and contained units.
class TPackageResource : public TRCDataResource {
public:
    TPackageResource(TResourceModule* module, const TResourceId& name, ResourceBytes data,
                     std::optional<TResourceId> type = std::nullopt);
    TPackageResource(TResourceModule* module, ResourceBytes data);
    static std::unique_ptr<TPackageResource> CreateNew(TResourceModule* module, const TResourceId& name,
                                                       std::optional<TResourceId> type = std::nullopt);

    std::uint32_t PackageFlags() const noexcept { return packageFlags_; }
    const TStringList& Requires() const noexcept { return requires_; }
    // Unit names; each line's value is the unit's flags byte.
    const TStringList& Contains() const noexcept { return contains_; }

    // Rebuilds the three from Data. Truncated data ends the decoding quietly: the lists hold the
    // entries that were complete (the bytes themselves stay as they are).
    void DecodeData() override;

private:
    std::uint32_t packageFlags_ = 0;
    TStringList requires_;
    TStringList contains_;
};

// A raw-data resource holding a streamed component ("TPF0" ...); FormText is its text form.
class TComponentResource : public TRCDataResource {
public:
    // Raises FormatError when the bytes are no valid streamed component: no object is made.
    TComponentResource(TResourceModule* module, const TResourceId& name, ResourceBytes data,
                       std::optional<TResourceId> type = std::nullopt);
    // Raises FormatError as the constructor does: no data is no streamed component.
    static std::unique_ptr<TComponentResource> CreateNew(TResourceModule* module, const TResourceId& name,
                                                         std::optional<TResourceId> type = std::nullopt);

    const TStringList& FormText() const noexcept { return formText_; }
    // Converts Data again before telling the module, so handlers see the new FormText.
    void Changed() override;

private:
    void ConvertFormText();

    TStringList formText_;
};

// The raw-data resource "DESCRIPTION".
class TDescriptionResource : public TRCDataResource {
public:
    using TRCDataResource::TRCDataResource;
    TDescriptionResource(TResourceModule* module, ResourceBytes data);
    static std::unique_ptr<TDescriptionResource> CreateNew(TResourceModule* module, const TResourceId& name,
                                                           std::optional<TResourceId> type = std::nullopt);
};

// Toolbar; no export or import.
class TToolbarResource : public TResource {
public:
    static constexpr std::uint16_t kKindType = kToolbarType;
    using TResource::TResource;
    static std::unique_ptr<TToolbarResource> CreateNew(TResourceModule* module, const TResourceId& name,
                                                       std::optional<TResourceId> type = std::nullopt);
    std::string TypeText() const override;
    std::uint16_t KindTypeId() const override { return kKindType; }
};

}  // namespace kestrand
