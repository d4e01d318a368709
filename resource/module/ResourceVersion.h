// The version information kind: its key/value pairs read by position, changed or added
// by key, and the whole resource encoded back into Data.
//
// Decoding is lazy: the first access that needs the pairs decodes Data, and Changed() drops the
// decoded view so the next access reads the bytes again. A TVersionStringValue obtained from
// KeyValue is valid until that next decode, which only a change of the bytes (Changed, a refused
// rewrite) or an explicit Decode() brings; bytes without a fixed-information record are decoded
// once as well.
//
// The model holds one string table and one Var block. Bytes with more (or with other children of
// the root) still decode, but Export refuses them: writing only what the model holds would drop
// blocks from the resource.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ResourceModule.h"
#include "ResourceTypes.h"
#include "VersionCodec.h"

namespace kestrand {

// One key/value pair of the string table, owned by its TVersionInfoResource.
//
// A key or value that the narrow text could not hold exactly when decoded is marked; the mark
// goes when a different text is set. The encoder refuses a resource with a marked pair, as
// writing it would change a text that nobody changed.
class TVersionStringValue {
public:
    TVersionStringValue(std::string key, std::string value, bool keyExact = true, bool valueExact = true)
        : key_(std::move(key)), value_(std::move(value)), keyExact_(keyExact), valueExact_(valueExact) {}

    const std::string& Key() const noexcept { return key_; }
    void SetKey(std::string key) { Replace(key_, keyExact_, std::move(key)); }
    const std::string& Value() const noexcept { return value_; }
    void SetValue(std::string value) { Replace(value_, valueExact_, std::move(value)); }

    bool KeyExact() const noexcept { return keyExact_; }
    bool ValueExact() const noexcept { return valueExact_; }

private:
    static void Replace(std::string& text, bool& exact, std::string newText) {
        if (newText == text) return;
        text = std::move(newText);
        exact = true;
    }

    std::string key_;
    std::string value_;
    bool keyExact_;
    bool valueExact_;
};

class TVersionInfoResource : public TWriteableResource {
public:
    static constexpr std::uint16_t kKindType = kVersionType;
    TVersionInfoResource(TResourceModule* module, const TResourceId& name, ResourceBytes data,
                         std::optional<TResourceId> type = std::nullopt);
    // An object with empty Data that is not in its module's list.
    static std::unique_ptr<TVersionInfoResource> CreateNew(TResourceModule* module, const TResourceId& name,
                                                           std::optional<TResourceId> type = std::nullopt);

    std::string TypeText() const override;
    std::uint16_t KindTypeId() const override { return kKindType; }
    // Drops the decoded view, then tells the module.
    void Changed() override;
    // The encoder: writes the whole resource at the stream's position (an empty stream).
    // Raises "Invalid version resource" when Data has no fixed-information record, and refuses
    // bytes whose blocks the model cannot carry, a pair whose decoded text is marked inexact
    // (naming it), or lengths that would exceed 65535 bytes.
    void Export(TMemoryStream& stream) override;

    // Number of pairs; decodes first when undecoded.
    int KeyCount();
    // The pair at a 0-based position in the order of the bytes; raises for a position outside.
    TVersionStringValue& KeyValue(int index);
    // Position of the first pair whose key equals `key`, a-z compared without regard to case;
    // -1 when there is none.
    int IndexOfKey(const std::string& key);
    // Changes or adds a pair and re-encodes Data; returns its position, or -1 for an empty key
    // that matches no pair. On an encoding error Data is unchanged and the decoded view dropped.
    int SetKeyValue(const std::string& key, const std::string& value);

    // Fills the model from Data; returns the fixed-information record or null when the root has
    // none.
    const FixedFileInfo* Decode();
    // Export into a new buffer, replace Data's bytes with it, Changed().
    void RebuildData();

    // The decoded view (valid after a decode; FixedInfo() is null while undecoded).
    const FixedFileInfo* FixedInfo() const noexcept { return fixedInfo_ ? &*fixedInfo_ : nullptr; }
    const std::vector<std::uint32_t>& TranslationValues() const noexcept { return translationValues_; }
    // The string table's key; until a table was decoded, LanguageId() and code page 1252.
    std::uint16_t TableLanguage() const noexcept { return TableKey().language; }
    std::uint16_t TableCodePage() const noexcept { return TableKey().codePage; }

private:
    void EnsureDecoded();
    void DropDecodedView() noexcept;
    VersionTableKey TableKey() const noexcept;
    std::vector<VersionStringPair> ToPairs() const;
    void RefuseInexactTexts() const;

    // True from a successful decode until Changed(): the view then belongs to the bytes of Data.
    bool decoded_ = false;
    std::vector<std::unique_ptr<TVersionStringValue>> pairs_;
    // A copy of the record rather than a view into Data: the stream may be shared and rewritten
    // through another resource object. Empty while undecoded and for bytes whose root has none.
    std::optional<FixedFileInfo> fixedInfo_;
    std::vector<std::uint32_t> translationValues_;
    std::optional<VersionTableKey> tableKey_;
    // Blocks of the decoded bytes that the model does not hold (see VersionInfoModel).
    std::string unkeptBlocks_;
};

}  // namespace kestrand
