#include "ResourceVersion.h"

#include "EngineTexts.h"
#include "Errors.h"

namespace kestrand {

TVersionInfoResource::TVersionInfoResource(TResourceModule* module, const TResourceId& name, ResourceBytes data,
                                           std::optional<TResourceId> type)
    : TWriteableResource(module, name, data, std::move(type)) {}

std::unique_ptr<TVersionInfoResource> TVersionInfoResource::CreateNew(TResourceModule* module, const TResourceId& name,
                                                                      std::optional<TResourceId> type) {
    return NewWithoutData<TVersionInfoResource>(module, name, std::move(type));
}

std::string TVersionInfoResource::TypeText() const { return EngineText(EngineTextId::Version); }

void TVersionInfoResource::Changed() {
    DropDecodedView();
    TWriteableResource::Changed();
}

void TVersionInfoResource::DropDecodedView() noexcept {
    decoded_ = false;
    fixedInfo_.reset();
}

const FixedFileInfo* TVersionInfoResource::Decode() {
    DropDecodedView();
    pairs_.clear();
    translationValues_.clear();
    tableKey_.reset();
    unkeptBlocks_.clear();
    VersionInfoModel model = DecodeVersionInfo(Data()->Bytes());
    for (auto& pair : model.pairs) {
        pairs_.push_back(std::make_unique<TVersionStringValue>(std::move(pair.key), std::move(pair.value),
                                                               pair.keyExact, pair.valueExact));
    }
    translationValues_ = std::move(model.translations);
    tableKey_ = model.tableKey;
    unkeptBlocks_ = std::move(model.unkeptBlocks);
    fixedInfo_ = model.fixedInfo;
    decoded_ = true;
    return FixedInfo();
}

void TVersionInfoResource::EnsureDecoded() {
    if (!decoded_) Decode();
}

VersionTableKey TVersionInfoResource::TableKey() const noexcept {
    return tableKey_.value_or(VersionTableKey{LanguageId(), 1252});
}

int TVersionInfoResource::KeyCount() {
    EnsureDecoded();
    return static_cast<int>(pairs_.size());
}

TVersionStringValue& TVersionInfoResource::KeyValue(int index) {
    EnsureDecoded();
    if (index < 0 || static_cast<std::size_t>(index) >= pairs_.size()) {
        throw Error("List index out of bounds (" + std::to_string(index) + ")");
    }
    return *pairs_[static_cast<std::size_t>(index)];
}

namespace {
char FoldAsciiLetter(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameKey(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (FoldAsciiLetter(a[i]) != FoldAsciiLetter(b[i])) return false;
    }
    return true;
}
}  // namespace

int TVersionInfoResource::IndexOfKey(const std::string& key) {
    int count = KeyCount();
    for (int i = 0; i < count; ++i) {
        if (SameKey(KeyValue(i).Key(), key)) return i;
    }
    return -1;
}

int TVersionInfoResource::SetKeyValue(const std::string& key, const std::string& value) {
    int index = IndexOfKey(key);
    if (index == -1) {
        if (!key.empty()) {
            RecordUndo(EngineText(EngineTextId::AddString));
            pairs_.push_back(std::make_unique<TVersionStringValue>(key, value));
            index = static_cast<int>(pairs_.size()) - 1;
        }
    } else {
        TVersionStringValue& pair = *pairs_[static_cast<std::size_t>(index)];
        if (value != pair.Value() || key != pair.Key()) {
            pair.SetKey(key);
            pair.SetValue(value);
            RecordUndo(EngineText(EngineTextId::ChangeString));
        }
    }
    RebuildData();
    return index;
}

void TVersionInfoResource::Export(TMemoryStream& stream) {
    EnsureDecoded();
    if (!fixedInfo_) throw Error(EngineText(EngineTextId::VersionWithoutFixedInfo));
    if (!unkeptBlocks_.empty()) {
        throw Error("The version resource cannot be written back: it holds " + unkeptBlocks_ +
                    ", and only one string table and one Var block can be kept");
    }
    RefuseInexactTexts();
    std::vector<std::uint8_t> bytes = EncodeVersionInfo({*fixedInfo_, ToPairs(), translationValues_, TableKey()});
    stream.Write(bytes);
}

void TVersionInfoResource::RefuseInexactTexts() const {
    for (const auto& pair : pairs_) {
        if (pair->KeyExact() && pair->ValueExact()) continue;
        RaiseInexactText("version resource",
                         (pair->KeyExact() ? "the value of \"" : "the key \"") + pair->Key() + "\"");
    }
}

std::vector<VersionStringPair> TVersionInfoResource::ToPairs() const {
    std::vector<VersionStringPair> pairs;
    pairs.reserve(pairs_.size());
    for (const auto& pair : pairs_) pairs.push_back({pair->Key(), pair->Value()});
    return pairs;
}

void TVersionInfoResource::RebuildData() {
    TMemoryStream encoded;
    try {
        Export(encoded);
    } catch (...) {
        // Data keeps its bytes; the view must not keep a change that never reached them.
        DropDecodedView();
        throw;
    }
    Data()->Assign(encoded.Bytes());
    Changed();
}

}  // namespace kestrand
