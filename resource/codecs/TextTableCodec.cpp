#include "TextTableCodec.h"

#include <cstdio>
#include <limits>

#include "ByteWriter.h"
#include "Errors.h"
#include "TextConvert.h"

namespace kestrand {

namespace {

constexpr std::size_t kMessageCountSize = 4;
constexpr std::size_t kMessageRecordSize = 12;
constexpr std::size_t kMessageEntryHeaderSize = 4;
// Length is 16 bits and a multiple of 4.
constexpr std::size_t kMaxMessageEntryLength = 0xFFFC;
constexpr std::uint16_t kMessageUnicodeFlag = 0x0001;

// The text of one entry's area: up to the first null character in the entry's encoding. An ANSI
// entry's bytes are narrow text already and are written back as they are.
NarrowText EntryText(ByteReader area, bool unicode) {
    if (unicode) return WideToNarrowChecked(area.Utf16Z());
    return {area.AnsiZ()};
}

// One counted string, cut at its first zero character.
NarrowText ReadCountedText(ByteReader& cursor) {
    const std::uint16_t count = cursor.U16();
    NarrowText text = WideToNarrowChecked(cursor.Utf16(count));
    if (std::size_t zero = text.text.find('\0'); zero != std::string::npos) text.text.resize(zero);
    return text;
}

// Calls visit(id, text) for each of the block's 16 slots.
template <class Visit>
void VisitStringBlock(std::span<const std::uint8_t> block, std::int32_t firstId, Visit visit) {
    ByteReader reader(block, "string table");
    for (std::int32_t slot = 0; slot < static_cast<std::int32_t>(kStringsPerBlock); ++slot) {
        visit(firstId + slot, ReadCountedText(reader));
    }
}

// Calls visit(id, text) for each entry of block `index`.
template <class Visit>
void VisitMessageBlock(std::span<const std::uint8_t> table, std::uint32_t index, Visit visit) {
    if (index >= MessageBlockCount(table)) throw Error("Invalid block no");
    ByteReader reader(table, "message table");
    reader.Seek(kMessageCountSize + kMessageRecordSize * static_cast<std::size_t>(index));
    std::uint32_t lowId = reader.U32();
    std::uint32_t highId = reader.U32();
    std::uint32_t offset = reader.U32();
    if (highId < lowId) reader.Fail("a block's last id lies below its first id");
    reader.Seek(offset);
    for (std::uint32_t id = lowId;; ++id) {
        std::size_t entryStart = reader.Position();
        std::uint16_t length = reader.U16();
        std::uint16_t flags = reader.U16();
        // A Length below the header's own size would never move on to the next entry.
        if (length < kMessageEntryHeaderSize) {
            reader.Seek(entryStart);
            reader.Fail("an entry is shorter than its header");
        }
        ByteReader area = reader.Sub(reader.Position(), length - kMessageEntryHeaderSize);
        visit(id, EntryText(area, (flags & kMessageUnicodeFlag) != 0));
        reader.Skip(length - kMessageEntryHeaderSize);
        if (id == highId) break;
    }
}

// The id of the first text that `scan` hands over inexact. Damaged bytes end the search: the
// texts from there on could not be read, so none of them can come back changed.
template <class Scan>
std::optional<std::int64_t> FirstInexact(Scan scan) {
    std::optional<std::int64_t> found;
    try {
        scan([&](std::int64_t id, const NarrowText& text) {
            if (!text.exact && !found) found = id;
        });
    } catch (const FormatError&) {
    }
    return found;
}

void PutMessageEntry(std::vector<std::uint8_t>& out, const std::string& text) {
    std::size_t length = (kMessageEntryHeaderSize + text.size() + 1 + 3) / 4 * 4;
    if (text.size() > kMaxMessageEntryLength || length > kMaxMessageEntryLength) {
        throw Error("A message text of " + std::to_string(text.size()) +
                    " bytes is too long for a message table entry (at most 65527 bytes)");
    }
    ByteAppender entry(out);
    std::size_t start = entry.Size();
    entry.U16(static_cast<std::uint16_t>(length));
    entry.U16(0);  // ANSI text
    out.insert(out.end(), text.begin(), text.end());
    entry.Zeros(start + length - entry.Size());  // the null and the padding
}

// A number in upper-case hexadecimal as a resource compiler reads it: a resource compiler takes
// bare digits as decimal and a bare "A" as a name, so values above 9 carry the 0x prefix.
std::string ScriptHexNumber(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, value > 9 ? "0x%X" : "%X", value);
    return text;
}

}  // namespace

std::string ReadCountedString(ByteReader& cursor) { return ReadCountedText(cursor).text; }

void WriteCountedString(const std::string& text, TMemoryStream& cursor) {
    std::u16string wide = NarrowToWide(text);
    if (wide.size() > 0xFFFF) throw Error("A counted string holds at most 65535 UTF-16 code units");
    std::vector<std::uint8_t> bytes;
    bytes.reserve(2 + 2 * wide.size());
    ByteAppender out(bytes);
    out.U16(static_cast<std::uint16_t>(wide.size()));
    out.Utf16(wide);
    cursor.Write(bytes);
}

void DecodeStringBlock(std::span<const std::uint8_t> block, std::int32_t firstId, TStringList& lines) {
    VisitStringBlock(block, firstId, [&](std::int32_t id, NarrowText text) {
        if (!text.text.empty()) lines.Add(std::move(text.text), id);
    });
}

std::optional<std::int64_t> FirstInexactString(std::span<const std::uint8_t> block, std::int32_t firstId) {
    return FirstInexact([&](auto note) { VisitStringBlock(block, firstId, note); });
}

std::vector<std::uint8_t> EncodeStringBlock(const TStringList& lines) {
    if (lines.Count() > kStringsPerBlock) {
        throw Error("A string table block holds at most 16 strings, not " + std::to_string(lines.Count()));
    }
    TMemoryStream block;
    for (const auto& line : lines.Lines()) WriteCountedString(line.text, block);
    for (std::size_t slot = lines.Count(); slot < kStringsPerBlock; ++slot) WriteCountedString("", block);
    return block.Vector();
}

StringSlots ReadStringSlots(std::span<const std::uint8_t> block) {
    ByteReader reader(block, "string table");
    StringSlots slots;
    for (std::u16string& slot : slots) slot = reader.Utf16(reader.U16());
    return slots;
}

std::vector<std::uint8_t> WriteStringSlots(const StringSlots& slots) {
    std::vector<std::uint8_t> block;
    ByteAppender out(block);
    for (const std::u16string& slot : slots) {
        if (slot.size() > 0xFFFF) throw Error("A counted string holds at most 65535 UTF-16 code units");
        out.U16(static_cast<std::uint16_t>(slot.size()));
        out.Utf16(slot);
    }
    return block;
}

std::uint32_t MessageBlockCount(std::span<const std::uint8_t> table) {
    ByteReader reader(table, "message table");
    return reader.U32();
}

void ReadMessageBlock(std::span<const std::uint8_t> table, std::uint32_t index, TStringList& lines) {
    VisitMessageBlock(table, index, [&](std::uint32_t id, NarrowText text) {
        lines.Add(std::move(text.text), static_cast<std::int32_t>(id));
    });
}

std::optional<std::int64_t> FirstInexactMessage(std::span<const std::uint8_t> table) {
    return FirstInexact([&](auto note) {
        for (std::uint32_t i = 0, count = MessageBlockCount(table); i < count; ++i) VisitMessageBlock(table, i, note);
    });
}

void AddMessageBlock(std::vector<std::uint8_t>& table, std::uint32_t firstId, const std::vector<std::string>& texts) {
    if (texts.empty()) throw Error("A message block needs at least one text");
    if (texts.size() - 1 > std::numeric_limits<std::uint32_t>::max() - firstId) {
        throw Error("The message ids of a block run past 4294967295");
    }
    std::vector<std::uint8_t> entries;
    for (const auto& text : texts) PutMessageEntry(entries, text);

    std::uint32_t count = MessageBlockCount(table);
    ByteReader reader(table, "message table");
    std::size_t recordsEnd = kMessageCountSize + kMessageRecordSize * static_cast<std::size_t>(count);
    if (!reader.Contains(0, recordsEnd)) reader.Fail("the block records run past the end");
    if (table.size() + kMessageRecordSize + entries.size() > std::numeric_limits<std::uint32_t>::max()) {
        throw Error("A message table cannot grow beyond 4 GB");
    }

    table.insert(table.begin() + static_cast<std::ptrdiff_t>(recordsEnd), kMessageRecordSize, 0);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::size_t offsetField = kMessageCountSize + kMessageRecordSize * i + 8;
        ByteReader field(table, "message table");
        field.Seek(offsetField);
        ByteWriter(table).U32At(offsetField, field.U32() + static_cast<std::uint32_t>(kMessageRecordSize));
    }
    ByteWriter records(table);
    records.U32At(0, count + 1);
    records.U32At(recordsEnd, firstId);
    records.U32At(recordsEnd + 4, firstId + static_cast<std::uint32_t>(texts.size() - 1));
    records.U32At(recordsEnd + 8, static_cast<std::uint32_t>(table.size()));
    table.insert(table.end(), entries.begin(), entries.end());
}

std::vector<std::uint8_t> EncodeMessageTable(const TStringList& lines) {
    std::vector<std::uint8_t> table;
    ByteAppender(table).U32(0);  // no blocks yet
    const auto& all = lines.Lines();
    for (std::size_t start = 0; start < all.size();) {
        std::vector<std::string> run{all[start].text};
        auto previous = static_cast<std::uint32_t>(all[start].value);
        std::size_t next = start + 1;
        while (next < all.size() && previous != std::numeric_limits<std::uint32_t>::max() &&
               static_cast<std::uint32_t>(all[next].value) == previous + 1) {
            run.push_back(all[next].text);
            ++previous;
            ++next;
        }
        AddMessageBlock(table, static_cast<std::uint32_t>(all[start].value), run);
        start = next;
    }
    return table;
}

TStringList SplitImportedText(std::string_view text) {
    // Editors on Windows begin a UTF-8 file with a byte-order mark: no part of the first line.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    auto zero = text.find('\0');
    if (zero != std::string_view::npos) text = text.substr(0, zero);
    TStringList lines;
    lines.SetText(text);
    return lines;
}

std::string EscapeScriptText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        auto byte = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out += "\"\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (byte < 0x20 || byte == 0x7F) {
                // Always three octal digits, so a digit that follows cannot join the escape.
                char escaped[5];
                std::snprintf(escaped, sizeof escaped, "\\%03o", static_cast<unsigned>(byte));
                out += escaped;
            } else {
                out += c;
            }
        }
    }
    return out;
}

std::string StringTableSnippet(const TStringList& lines, std::uint16_t languageId) {
    std::string out = "STRINGTABLE";
    if (languageId != 0) {
        out += " LANGUAGE " + ScriptHexNumber(languageId & 0x3FF) + "," + ScriptHexNumber(languageId >> 10);
    }
    out += "\r\n{\r\n";
    for (const auto& line : lines.Lines()) {
        out += "    " + std::to_string(line.value) + "\t\"" + EscapeScriptText(line.text) + "\"\r\n";
    }
    out += "}\r\n";
    return out;
}

}  // namespace kestrand
