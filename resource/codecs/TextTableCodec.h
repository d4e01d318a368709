// The byte layouts behind the string-table and message-table resources, apart from the resource
// objects: a string-table block (16 counted UTF-16 strings) and a message table (block records and
// entries). Every read goes through ByteReader, so a damaged table raises FormatError and nothing
// outside the given bytes is touched. Texts are the programs' narrow text; ids ride in the lines'
// associated values.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ByteReader.h"
#include "MemoryStream.h"
#include "StringList.h"

namespace kestrand {

constexpr std::size_t kStringsPerBlock = 16;
// The string-table block that holds string `id` (its resource name), and the id's slot in it.
constexpr std::uint16_t StringBlockNumber(std::uint16_t id) {
    return static_cast<std::uint16_t>(id / kStringsPerBlock + 1);
}
constexpr std::size_t StringSlot(std::uint16_t id) { return id % kStringsPerBlock; }

// Counted UTF-16 strings (a 16-bit count, then that many code units, no terminator), the
// strings of a string-table block.
// Reads one at the reader's position into narrow text, cut at its first zero character.
std::string ReadCountedString(ByteReader& cursor);
// Writes `text` as a counted string at the stream's position.
void WriteCountedString(const std::string& text, TMemoryStream& cursor);

// Appends the non-empty strings of a block to `lines`, slot i with the id firstId + i.
void DecodeStringBlock(std::span<const std::uint8_t> block, std::int32_t firstId, TStringList& lines);
// The id of the first string of the block that the narrow text cannot hold exactly, if any:
// lines read from the block carry that string changed. Damaged bytes end the search.
std::optional<std::int64_t> FirstInexactString(std::span<const std::uint8_t> block, std::int32_t firstId);
// A block holding the lines in slots 0, 1, ... in list order (their ids are not used); the slots
// after the last line stay empty. Raises for more than 16 lines or a line of more than 65535
// UTF-16 code units: nothing is stored cut.
std::vector<std::uint8_t> EncodeStringBlock(const TStringList& lines);

// The 16 strings of a string-table block as stored: UTF-16 code units, nothing cut or converted,
// so that a change of one slot keeps every other slot's bytes. Raises FormatError for a block
// that ends before its 16th string.
using StringSlots = std::array<std::u16string, kStringsPerBlock>;
StringSlots ReadStringSlots(std::span<const std::uint8_t> block);
// Raises for a string of more than 65535 UTF-16 code units: nothing is stored cut.
std::vector<std::uint8_t> WriteStringSlots(const StringSlots& slots);

// The number of block records a message table declares.
std::uint32_t MessageBlockCount(std::span<const std::uint8_t> table);
// Appends the texts of block `index` (0-based), each with its id, to `lines`.
void ReadMessageBlock(std::span<const std::uint8_t> table, std::uint32_t index, TStringList& lines);
// The same for every entry of a message table (ANSI entries are narrow text as they stand).
std::optional<std::int64_t> FirstInexactMessage(std::span<const std::uint8_t> table);
// Adds a block whose ids start at firstId, one ANSI entry per text, after the existing blocks.
// `table` must already hold a valid table (at least its 4-byte block count).
void AddMessageBlock(std::vector<std::uint8_t>& table, std::uint32_t firstId, const std::vector<std::string>& texts);
// A whole table from lines: every run of consecutive ids becomes one block, in list order.
std::vector<std::uint8_t> EncodeMessageTable(const TStringList& lines);

// The lines of an imported text file: the text after a UTF-8 byte-order mark (dropped) up to its
// first zero byte, split at CR LF, lone CR and lone LF; a break at the very end adds no empty
// line. Every line carries 0.
TStringList SplitImportedText(std::string_view text);

// A resource-script STRINGTABLE statement for the lines. Characters a resource compiler would
// read as syntax (double quote, backslash, control characters) are written in its escaped form.
std::string StringTableSnippet(const TStringList& lines, std::uint16_t languageId);
// One text as the inside of a resource-script string literal.
std::string EscapeScriptText(std::string_view text);

}  // namespace kestrand
