#include "ResourceMessages.h"

#include <string_view>
#include <vector>

#include "EngineTexts.h"
#include "Errors.h"
#include "TextTableCodec.h"
#include "WholeFile.h"

namespace kestrand {

namespace {

// String ids are 16 bits: 65536 / 16 blocks.
constexpr std::int32_t kStringBlockCount = 0x10000 / static_cast<std::int32_t>(kStringsPerBlock);

void WriteText(TMemoryStream& stream, std::string_view text) {
    stream.Write(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

TStringList ReadImportedLines(const std::string& fileName) {
    std::vector<std::uint8_t> bytes = ReadWholeFile(fileName);
    return SplitImportedText(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// TTextResource

void TTextResource::Export(TMemoryStream& stream) {
    TStringList lines;
    GetLines(lines);
    WriteText(stream, lines.Text());
}

std::string TTextResource::ExportFilter() const { return EngineText(EngineTextId::TextFilesFilter); }

// ---------------------------------------------------------------------------------------------
// TStringsResource

std::unique_ptr<TStringsResource> TStringsResource::CreateNew(TResourceModule* module, std::int64_t id,
                                                              std::optional<TResourceId> type) {
    if (id < 0 || id > 0xFFFF) throw Error(EngineText(EngineTextId::StringNumericIdsRequired));
    return NewWithoutData<TStringsResource>(module, TResourceId(StringBlockNumber(static_cast<std::uint16_t>(id))),
                                            std::move(type));
}

std::string TStringsResource::TypeText() const { return EngineText(EngineTextId::Strings); }

std::string TStringsResource::NameText() const {
    if (ResourceName().IsName()) return TTextResource::NameText();
    return std::to_string(FirstStringId());
}

bool TStringsResource::NeedsNumericName() const { return true; }

void TStringsResource::ExportSnippet(TMemoryStream& stream) {
    TStringList lines;
    GetLines(lines);
    WriteText(stream, StringTableSnippet(lines, LanguageId()));
}

std::uint8_t TStringsResource::ExportCapabilities() const {
    return TTextResource::ExportCapabilities() | kCanExport | kCanExportSnippet;
}

void TStringsResource::GetLines(TStringList& lines) const {
    lines.Clear();
    DecodeStringBlock(Data()->Bytes(), FirstStringId(), lines);
}

void TStringsResource::SetLines(const TStringList& lines) {
    if (auto id = FirstInexactString(Data()->Bytes(), FirstStringId())) {
        RaiseInexactText("string table", "the string " + std::to_string(*id));
    }
    Data()->Assign(EncodeStringBlock(lines));
    Changed();
}

TResourceId TStringsResource::NameForNumber(std::uint16_t number) const {
    return TResourceId(StringBlockNumber(number));
}

std::optional<std::int32_t> TStringsResource::SearchId() const {
    if (ResourceName().IsName()) return std::nullopt;
    return static_cast<std::int32_t>(ResourceName().Number()) - 1;
}

std::int32_t TStringsResource::FirstStringId() const {
    if (ResourceName().IsName()) return 0;
    return (static_cast<std::int32_t>(ResourceName().Number()) - 1) * static_cast<std::int32_t>(kStringsPerBlock);
}

void TStringsResource::PrepareNew() { Data()->Assign(EncodeStringBlock({})); }

void TStringsResource::ReadImportFile(const std::string& fileName) {
    const TStringList imported = ReadImportedLines(fileName);
    const auto& all = imported.Lines();
    auto group = [&](std::size_t first) {
        TStringList lines;
        for (std::size_t i = first; i < all.size() && i < first + kStringsPerBlock; ++i) lines.Add(all[i].text);
        return lines;
    };
    // The further blocks' numbers, taken in one pass before anything changes: asking the module
    // for each one anew takes time that grows with the square of the blocks.
    const std::size_t further = all.size() <= kStringsPerBlock ? 0 : (all.size() - 1) / kStringsPerBlock;
    std::vector<std::int32_t> blocks = Module()->FreeIds<TStringsResource>(further);
    std::erase_if(blocks, [](std::int32_t block) { return block >= kStringBlockCount; });
    if (blocks.size() < further) {
        throw Error("The " + std::to_string(all.size()) + " lines need " + std::to_string(further + 1) +
                    " string tables, but only " + std::to_string(blocks.size() + 1) + " of the " +
                    std::to_string(kStringBlockCount) +
                    " are free (a table holds 16 strings, and string ids run from 0 to 65535)");
    }
    SetLines(group(0));
    for (std::size_t i = 0; i < further; ++i) {
        auto* next = static_cast<TStringsResource*>(
            InsertNew(CreateNew(Module(), std::int64_t{blocks[i]} * static_cast<std::int64_t>(kStringsPerBlock))));
        next->SetLines(group((i + 1) * kStringsPerBlock));
    }
}

// ---------------------------------------------------------------------------------------------
// TMessagesResource

std::unique_ptr<TMessagesResource> TMessagesResource::CreateNew(TResourceModule* module, const TResourceId& name,
                                                                std::optional<TResourceId> type) {
    return NewWithoutData<TMessagesResource>(module, name, std::move(type));
}

std::string TMessagesResource::TypeText() const { return EngineText(EngineTextId::MessageTable); }

std::uint8_t TMessagesResource::ExportCapabilities() const { return TTextResource::ExportCapabilities() | kCanExport; }

void TMessagesResource::GetLines(TStringList& lines) const {
    lines.Clear();
    for (std::uint32_t i = 0, count = BlockCount(); i < count; ++i) ReadBlock(i, lines);
}

void TMessagesResource::SetLines(const TStringList& lines) {
    if (auto id = FirstInexactMessage(Data()->Bytes()))
        RaiseInexactText("message table", "the message " + std::to_string(*id));
    Data()->Assign(EncodeMessageTable(lines));
    Changed();
}

std::uint32_t TMessagesResource::BlockCount() const { return MessageBlockCount(Data()->Bytes()); }

void TMessagesResource::ReadBlock(std::uint32_t index, TStringList& lines) const {
    ReadMessageBlock(Data()->Bytes(), index, lines);
}

void TMessagesResource::AddBlock(std::uint32_t firstId, const TStringList& lines) {
    std::vector<std::string> texts;
    for (const auto& line : lines.Lines()) texts.push_back(line.text);
    std::vector<std::uint8_t> table(Data()->Bytes().begin(), Data()->Bytes().end());
    AddMessageBlock(table, firstId, texts);
    Data()->Assign(table);
}

void TMessagesResource::PrepareNew() { Data()->Assign(EncodeMessageTable({})); }

void TMessagesResource::ReadImportFile(const std::string& fileName) {
    TStringList lines = ReadImportedLines(fileName);
    for (std::size_t i = 0; i < lines.Count(); ++i) lines.SetValue(i, static_cast<std::int32_t>(i + 1));
    SetLines(lines);
}

}  // namespace kestrand
