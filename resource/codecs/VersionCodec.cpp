#include "VersionCodec.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "ByteReader.h"
#include "ByteWriter.h"
#include "EngineTexts.h"
#include "Errors.h"
#include "TextConvert.h"

namespace kestrand {

namespace {

// ---- decoding ----

// Padding before a block or after a value may be missing at the very end of the bytes: the
// cursor stops at the end, and any later read there fails.
void AlignWithinBytes(ByteReader& reader) {
    std::size_t aligned = (reader.Position() + 3) / 4 * 4;
    reader.Seek(std::min(aligned, reader.Size()));
}

struct BlockHeader {
    std::uint16_t length = 0;
    std::uint16_t valueLength = 0;
    std::u16string key;
    // Offset just past the header's padding, where the value or the first child begins.
    std::size_t bodyStart = 0;
    // wLength minus the header size.
    std::size_t remaining = 0;
    std::size_t BodyEnd() const { return bodyStart + remaining; }
};

BlockHeader ReadBlockHeader(ByteReader& reader) {
    AlignWithinBytes(reader);
    BlockHeader header;
    std::size_t start = reader.Position();
    header.length = reader.U16();
    header.valueLength = reader.U16();
    reader.U16();  // wType: not needed to read the tree
    header.key = reader.Utf16Z();
    const std::size_t unpaddedSize = reader.Position() - start;
    AlignWithinBytes(reader);
    header.bodyStart = reader.Position();
    const std::size_t headerSize = header.bodyStart - start;
    if (header.length >= headerSize) {
        header.remaining = header.length - headerSize;
    } else if (header.length >= unpaddedSize && header.valueLength == 0) {
        // A block without a value whose wLength leaves out the padding after its key: the
        // layout allows it and the system's version API reads it as a block that ends there.
        header.remaining = 0;
    } else {
        reader.Seek(start);
        reader.Fail("a block's length of " + std::to_string(header.length) + " bytes is shorter than its header");
    }
    return header;
}

int HexDigit(char16_t c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

std::uint16_t ParseHex16(std::u16string_view digits, const std::u16string& key) {
    unsigned value = 0;
    for (char16_t c : digits) {
        int digit = HexDigit(c);
        if (digit < 0) {
            throw FormatError("Invalid version resource: the string table key \"" + WideToNarrow(key) +
                              "\" is not eight hexadecimal digits");
        }
        value = value * 16 + static_cast<unsigned>(digit);
    }
    return static_cast<std::uint16_t>(value);
}

VersionTableKey ParseTableKey(const std::u16string& key) {
    if (key.size() < 8) {
        throw FormatError("Invalid version resource: the string table key \"" + WideToNarrow(key) +
                          "\" is not eight hexadecimal digits");
    }
    std::u16string_view view(key);
    return {ParseHex16(view.substr(0, 4), key), ParseHex16(view.substr(4, 4), key)};
}

// The value of a String: text up to its first null or the end of the String.
NarrowText ReadStringValue(const ByteReader& reader, const BlockHeader& header) {
    if (header.valueLength == 0) return {};
    ByteReader value = reader.Sub(header.bodyStart, header.remaining);
    std::u16string text;
    while (value.Remaining() >= 2) {
        char16_t unit = static_cast<char16_t>(value.U16());
        if (unit == 0) break;
        text += unit;
    }
    return WideToNarrowChecked(text);
}

void NoteUnkept(VersionInfoModel& model, const std::string& what) {
    if (!model.unkeptBlocks.empty()) model.unkeptBlocks += ", ";
    model.unkeptBlocks += what;
}

class VersionDecoder {
public:
    explicit VersionDecoder(std::span<const std::uint8_t> bytes) : reader_(bytes, "version resource") {}

    VersionInfoModel Decode() {
        BlockHeader root = ReadBlockHeader(reader_);
        if (root.valueLength != 0) ReadFixedInfo(root);
        while (reader_.Position() < root.length) {
            BlockHeader child = ReadBlockHeader(reader_);
            if (child.key == u"StringFileInfo") {
                ReadStringTables(child);
            } else if (child.key == u"VarFileInfo") {
                ReadVarBlocks(child);
            } else {
                NoteUnkept(model_, "the block \"" + WideToNarrow(child.key) + "\" and all after it");
                break;
            }
        }
        if (tableCount_ > 1) NoteUnkept(model_, std::to_string(tableCount_) + " string tables");
        if (varCount_ > 1) NoteUnkept(model_, std::to_string(varCount_) + " Var blocks");
        return std::move(model_);
    }

private:
    void ReadFixedInfo(const BlockHeader& root) {
        if (reader_.U32() != kFixedFileInfoSignature) throw Error(EngineText(EngineTextId::InvalidVersionInfo));
        reader_.Seek(root.bodyStart);
        FixedFileInfo fixed{};
        auto bytes = reader_.Bytes(fixed.size());
        std::copy(bytes.begin(), bytes.end(), fixed.begin());
        model_.fixedInfo = fixed;
        reader_.Seek(root.bodyStart);
        reader_.Skip(root.valueLength);
        AlignWithinBytes(reader_);
    }

    void ReadStringTables(const BlockHeader& stringFileInfo) {
        std::size_t end = stringFileInfo.BodyEnd();
        while (reader_.Position() < end) {
            BlockHeader table = ReadBlockHeader(reader_);
            model_.tableKey = ParseTableKey(table.key);
            model_.pairs.clear();
            ++tableCount_;
            std::size_t tableEnd = table.BodyEnd();
            while (reader_.Position() < tableEnd) {
                BlockHeader string = ReadBlockHeader(reader_);
                NarrowText value = ReadStringValue(reader_, string);
                reader_.Skip(string.remaining);
                AlignWithinBytes(reader_);
                NarrowText key = WideToNarrowChecked(string.key);
                model_.pairs.push_back({std::move(key.text), std::move(value.text), key.exact, value.exact});
            }
        }
    }

    void ReadVarBlocks(const BlockHeader& varFileInfo) {
        std::size_t end = varFileInfo.BodyEnd();
        while (reader_.Position() < end) {
            BlockHeader var = ReadBlockHeader(reader_);
            model_.translations.clear();
            ++varCount_;
            std::size_t valueEnd = var.BodyEnd();
            while (reader_.Position() < valueEnd) model_.translations.push_back(reader_.U32());
        }
    }

    ByteReader reader_;
    VersionInfoModel model_;
    int tableCount_ = 0;
    int varCount_ = 0;
};

// ---- encoding ----

class BlockWriter {
public:
    BlockWriter() = default;
    BlockWriter(const BlockWriter&) = delete;
    BlockWriter& operator=(const BlockWriter&) = delete;

    std::vector<std::uint8_t>& Bytes() { return bytes_; }
    std::size_t Size() const { return bytes_.size(); }

    void PadTo4() { out_.Align(4); }
    void U32(std::uint32_t value) { out_.U32(value); }
    void Utf16Z(std::u16string_view text) {
        out_.Utf16(text);
        out_.U16(0);
    }
    void Append(std::span<const std::uint8_t> bytes) { out_.Bytes(bytes); }

    // wLength is left 0 for SetLength once the block's end is known. Returns the block's start.
    std::size_t Header(std::uint16_t valueLength, std::uint16_t type, std::u16string_view key) {
        std::size_t start = bytes_.size();
        out_.U16(0);
        out_.U16(valueLength);
        out_.U16(type);
        Utf16Z(key);
        PadTo4();
        return start;
    }
    void SetU16At(std::size_t offset, std::size_t value) {
        CheckLength(value);
        out_.At().U16At(offset, static_cast<std::uint16_t>(value));
    }
    // A block ends at the end of what has been written so far.
    void SetLength(std::size_t blockStart) { SetU16At(blockStart, bytes_.size() - blockStart); }

    static void CheckLength(std::size_t value) {
        if (value > kMaxVersionBlockLength) {
            throw Error("The version resource cannot be encoded: a length of " + std::to_string(value) +
                        " bytes exceeds the 65535 bytes its 16-bit fields can hold; shorten its texts");
        }
    }

private:
    std::vector<std::uint8_t> bytes_;
    ByteAppender out_{bytes_};
};

// The string table in its own buffer, so every length is known before it joins the output.
std::vector<std::uint8_t> EncodeStringTable(const VersionEncodeInput& input) {
    BlockWriter table;
    table.Header(0, 0, NarrowToWide(VersionTableKeyText(input.tableKey)));
    for (const auto& pair : input.pairs) {
        table.PadTo4();
        std::u16string value = NarrowToWide(pair.value);
        BlockWriter::CheckLength(value.size() + 1);
        std::size_t start = table.Header(static_cast<std::uint16_t>(value.size() + 1), 1, NarrowToWide(pair.key));
        table.Utf16Z(value);
        table.SetLength(start);
        BlockWriter::CheckLength(table.Size());
    }
    table.SetLength(0);
    return std::move(table.Bytes());
}

}  // namespace

VersionInfoModel DecodeVersionInfo(std::span<const std::uint8_t> bytes) { return VersionDecoder(bytes).Decode(); }

std::string VersionTableKeyText(VersionTableKey key) {
    char text[16];
    std::snprintf(text, sizeof text, "%04X%04X", key.language, key.codePage);
    return text;
}

std::vector<std::uint8_t> EncodeVersionInfo(const VersionEncodeInput& input) {
    BlockWriter out;
    std::size_t root = out.Header(static_cast<std::uint16_t>(input.fixedInfo.size()), 0, u"VS_VERSION_INFO");
    out.Append(input.fixedInfo);

    if (!input.pairs.empty()) {
        std::vector<std::uint8_t> table = EncodeStringTable(input);
        out.PadTo4();
        std::size_t stringFileInfo = out.Header(0, 0, u"StringFileInfo");
        out.Append(table);
        out.SetLength(stringFileInfo);
    }

    if (!input.translations.empty()) {
        BlockWriter::CheckLength(input.translations.size() * 4);
        out.PadTo4();
        std::size_t varFileInfo = out.Header(0, 0, u"VarFileInfo");
        std::size_t var = out.Header(0, 0, u"Translation");
        for (std::uint32_t value : input.translations) out.U32(value);
        out.SetLength(var);
        out.SetU16At(var + 2, input.translations.size() * 4);
        out.SetLength(varFileInfo);
    }

    out.SetLength(root);
    return std::move(out.Bytes());
}

}  // namespace kestrand
