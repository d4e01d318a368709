#include "VersionTree.h"

#include <charconv>

#include "ByteReader.h"
#include "ByteWriter.h"
#include "Errors.h"
#include "TextConvert.h"

namespace kestrand::restool {

namespace {

// Root, StringFileInfo, string table, String: four levels; a few more are tolerated.
constexpr int kMaxDepth = 8;
constexpr std::size_t kBlockHeaderSize = 6;  // wLength, wValueLength, wType

std::size_t AlignUp(std::size_t offset) { return (offset + 3) / 4 * 4; }

// `reader` spans exactly the block (its wLength bytes), starting at an offset that is a multiple
// of 4 from the start of the resource, so alignment inside it counts the same.
VersionBlock DecodeBlock(ByteReader reader, int depth) {
    if (depth > kMaxDepth) reader.Fail("version blocks nested too deep");
    VersionBlock block;
    reader.U16();  // wLength: the reader's size
    block.valueLength = reader.U16();
    block.type = reader.U16();
    block.key = reader.Utf16Z();
    reader.Seek(std::min(AlignUp(reader.Position()), reader.Size()));
    // Some writers count a text value in bytes rather than units: what the block lacks is cut.
    const std::size_t stated = block.type == 1 ? std::size_t{block.valueLength} * 2 : block.valueLength;
    const auto value = reader.Bytes(std::min(stated, reader.Remaining()));
    block.value.assign(value.begin(), value.end());
    for (;;) {
        const std::size_t start = AlignUp(reader.Position());
        if (start + kBlockHeaderSize > reader.Size()) break;  // what is left is padding
        reader.Seek(start);
        const std::uint16_t length = reader.U16();
        if (length == 0) break;  // zero padding up to the parent's end
        if (length < kBlockHeaderSize + 2 || !reader.Contains(start, length)) {
            reader.Fail("a version block overruns its parent");
        }
        block.children.push_back(DecodeBlock(reader.Sub(start, length), depth + 1));
        reader.Seek(start + length);
    }
    return block;
}

void EncodeBlock(ByteAppender& out, const VersionBlock& block) {
    out.Align(4);
    const std::size_t start = out.Size();
    out.U16(0);
    out.U16(block.valueLength);
    out.U16(block.type);
    out.Utf16(block.key);
    out.U16(0);
    out.Align(4);
    out.Bytes(block.value);
    for (const VersionBlock& child : block.children) EncodeBlock(out, child);
    const std::size_t length = out.Size() - start;
    if (length > 0xFFFF) {
        throw Error("The version block \"" + WideToNarrow(block.key) + "\" would be " + std::to_string(length) +
                    " bytes long; a version block holds at most 65535");
    }
    out.At().U16At(start, static_cast<std::uint16_t>(length));
}

}  // namespace

VersionBlock* VersionBlock::Child(std::u16string_view childKey) {
    for (VersionBlock& child : children) {
        if (child.key == childKey) return &child;
    }
    return nullptr;
}

std::vector<VersionBlock*> VersionBlock::Children(std::u16string_view childKey) {
    std::vector<VersionBlock*> found;
    for (VersionBlock& child : children) {
        if (child.key == childKey) found.push_back(&child);
    }
    return found;
}

std::string VersionBlock::Text() const { return WideToNarrow(WideText()); }

std::u16string VersionBlock::WideText() const {
    std::u16string text;
    for (std::size_t i = 0; i + 1 < value.size(); i += 2) {
        const auto unit = static_cast<char16_t>(value[i] | (value[i + 1] << 8));
        if (unit == 0) break;
        text.push_back(unit);
    }
    return text;
}

void VersionBlock::SetText(const std::string& text) {
    const std::u16string wide = NarrowToWide(text);
    value.clear();
    ByteAppender out(value);
    out.Utf16(wide);
    out.U16(0);
    type = 1;
    valueLength = static_cast<std::uint16_t>(std::min<std::size_t>(wide.size() + 1, 0xFFFF));
}

std::vector<VersionBlock*> StringTables(VersionBlock& root) {
    std::vector<VersionBlock*> tables;
    for (VersionBlock* info : root.Children(u"StringFileInfo")) {
        for (VersionBlock& table : info->children) tables.push_back(&table);
    }
    return tables;
}

std::vector<std::uint32_t> TranslationValues(VersionBlock& root) {
    std::vector<std::uint32_t> values;
    for (VersionBlock* info : root.Children(u"VarFileInfo")) {
        for (VersionBlock* var : info->Children(u"Translation")) {
            for (std::size_t i = 0; i + 4 <= var->value.size(); i += 4) {
                values.push_back(var->value[i] | var->value[i + 1] << 8 | var->value[i + 2] << 16 |
                                 std::uint32_t{var->value[i + 3]} << 24);
            }
        }
    }
    return values;
}

VersionBlock DecodeVersionTree(std::span<const std::uint8_t> bytes) {
    ByteReader whole(bytes, "version resource");
    const std::uint16_t length = whole.U16();
    if (length < kBlockHeaderSize + 2 || length > bytes.size()) whole.Fail("the root's length does not fit");
    return DecodeBlock(whole.Sub(0, length), 0);
}

std::vector<std::uint8_t> EncodeVersionTree(const VersionBlock& root) {
    std::vector<std::uint8_t> bytes;
    ByteAppender out(bytes);
    EncodeBlock(out, root);
    return bytes;
}

std::optional<VersionNumbers> ParseDottedVersion(std::string_view text) {
    VersionNumbers numbers{};
    std::size_t count = 0;
    const char* at = text.data();
    const char* end = text.data() + text.size();
    while (count < numbers.size()) {
        if (at == end || *at < '0' || *at > '9') return std::nullopt;
        unsigned number = 0;
        auto [next, error] = std::from_chars(at, end, number);
        if (error != std::errc() || number > 0xFFFF) return std::nullopt;
        numbers[count++] = static_cast<std::uint16_t>(number);
        at = next;
        if (at == end) return numbers;
        if (*at != '.') return std::nullopt;
        ++at;
    }
    return std::nullopt;  // a fifth number, or a trailing dot
}

std::string DottedVersion(const VersionNumbers& numbers) {
    return std::to_string(numbers[0]) + '.' + std::to_string(numbers[1]) + '.' + std::to_string(numbers[2]) + '.' +
           std::to_string(numbers[3]);
}

FixedRecord::FixedRecord(VersionBlock& root) : root_(root) {
    if (root.value.size() < kSize || Field(0) != 0xFEEF04BD) {
        throw Error("Invalid version resource: no fixed-information record");
    }
}

std::uint32_t FixedRecord::Field(std::size_t offset) const {
    ByteReader reader(root_.value, "fixed-information record");
    reader.Seek(offset);
    return reader.U32();
}

void FixedRecord::SetField(std::size_t offset, std::uint32_t value) { ByteWriter(root_.value).U32At(offset, value); }

VersionNumbers FixedRecord::Numbers(std::size_t offset) const {
    const std::uint32_t high = Field(offset);
    const std::uint32_t low = Field(offset + 4);
    return {static_cast<std::uint16_t>(high >> 16), static_cast<std::uint16_t>(high),
            static_cast<std::uint16_t>(low >> 16), static_cast<std::uint16_t>(low)};
}

void FixedRecord::SetNumbers(std::size_t offset, const VersionNumbers& numbers) {
    SetField(offset, std::uint32_t{numbers[0]} << 16 | numbers[1]);
    SetField(offset + 4, std::uint32_t{numbers[2]} << 16 | numbers[3]);
}

std::vector<std::uint8_t> FixedRecord::Blank(std::uint32_t fileType) {
    std::vector<std::uint8_t> record(kSize, 0);
    ByteWriter writer(record);
    writer.U32At(0, 0xFEEF04BD);
    writer.U32At(4, 0x00010000);         // structure version 1.0
    writer.U32At(kFileFlagsMask, 0x3F);  // every defined flag is meaningful, none is set
    writer.U32At(kFileOs, 0x00040004);   // 32-bit Windows on the NT family
    writer.U32At(kFileType, fileType);
    return record;
}

}  // namespace kestrand::restool
