// String-table blocks and message tables at the byte level: exact layouts, and damaged tables that
// must raise instead of reading outside their bytes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ByteWriter.h"
#include "Errors.h"
#include "TextConvert.h"
#include "TextTableCodec.h"

using namespace kestrand;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Hand-made tables, one chained call a field.
struct Builder {
    Bytes bytes;
    Builder& U16(std::uint16_t v) {
        ByteAppender(bytes).U16(v);
        return *this;
    }
    Builder& U32(std::uint32_t v) {
        ByteAppender(bytes).U32(v);
        return *this;
    }
    Builder& Text(std::string_view text) {
        bytes.insert(bytes.end(), text.begin(), text.end());
        return *this;
    }
    Builder& Wide(std::u16string_view text) {
        ByteAppender(bytes).Utf16(text);
        return *this;
    }
    Builder& Zeros(std::size_t n) {
        ByteAppender(bytes).Zeros(n);
        return *this;
    }
};

TStringList Lines(std::initializer_list<std::pair<const char*, std::int32_t>> items) {
    TStringList list;
    for (const auto& [text, id] : items) list.Add(text, id);
    return list;
}

TStringList DecodeBlock(const Bytes& block, std::uint32_t firstId) {
    TStringList lines;
    DecodeStringBlock(block, firstId, lines);
    return lines;
}

TStringList DecodeMessages(const Bytes& table) {
    TStringList lines;
    for (std::uint32_t i = 0; i < MessageBlockCount(table); ++i) ReadMessageBlock(table, i, lines);
    return lines;
}

}  // namespace

TEST(StringBlock, WritesLinesIntoLeadingSlotsWithTheRestEmpty) {
    Bytes expected = Builder{}.U16(1).Wide(u"A").U16(2).Wide(u"BC").U16(0).Wide(u"").Zeros(13 * 2).bytes;
    // The ids are not used: the lines fill slots 0, 1, 2; an empty line is an empty slot.
    Bytes block = EncodeStringBlock(Lines({{"A", 7}, {"BC", 99}, {"", 3}}));
    EXPECT_EQ(block, expected);
    EXPECT_EQ(EncodeStringBlock({}), Bytes(32, 0));
}

TEST(StringBlock, ReadsNonEmptySlotsWithBlockIds) {
    Builder b;
    b.U16(2).Wide(u"Hi");
    for (int slot = 1; slot < 5; ++slot) b.U16(0);
    b.U16(3).Wide(std::u16string(u"ab\0c", 4).substr(0, 3));  // a zero cuts the text
    for (int slot = 6; slot < 16; ++slot) b.U16(0);
    b.Zeros(6);  // bytes after the sixteenth string are not part of the block
    EXPECT_EQ(DecodeBlock(b.bytes, 16), Lines({{"Hi", 16}, {"ab", 21}}));

    // Closing up the gaps: encoding the decoded lines puts them into slots 0 and 1.
    EXPECT_EQ(DecodeBlock(EncodeStringBlock(DecodeBlock(b.bytes, 16)), 32), Lines({{"Hi", 32}, {"ab", 33}}));
}

TEST(StringBlock, NonAsciiTextSurvivesTheRoundTrip) {
    TStringList lines = Lines({{"Gr\xC3\xBC\xC3\x9F"
                                "e",
                                0},
                               {"\xE2\x82\xAC 5", 1}});
    EXPECT_EQ(DecodeBlock(EncodeStringBlock(lines), 0), lines);
}

TEST(StringBlock, DamagedBlocksRaise) {
    Bytes full = EncodeStringBlock(Lines({{"text", 0}}));
    struct Case {
        const char* what;
        Bytes bytes;
    };
    std::vector<Case> cases = {
        {"empty", {}},
        {"fewer than 16 counts", Bytes(30, 0)},
        {"odd trailing byte instead of the last count", Bytes(31, 0)},
        {"count runs past the end", Builder{}.U16(0xFFFF).Wide(u"abc").bytes},
        {"last string cut short", Bytes(full.begin(), full.end() - 3)},
    };
    for (const auto& c : cases) {
        EXPECT_THROW(DecodeBlock(c.bytes, 0), FormatError) << c.what;
    }
}

TEST(StringBlock, RefusesWhatItCannotStoreWhole) {
    TStringList seventeen;
    for (int i = 0; i < 17; ++i) seventeen.Add("line");
    EXPECT_THROW(EncodeStringBlock(seventeen), Error);

    TStringList longest;
    longest.Add(std::string(65535, 'x'));
    EXPECT_EQ(EncodeStringBlock(longest).size(), 32u + 2u * 65535u);
    longest.Add(std::string(65536, 'y'));
    EXPECT_THROW(EncodeStringBlock(longest), Error);
}

TEST(MessageTable, WritesBlocksForRunsOfIdsWithPaddedAnsiEntries) {
    // Texts of 5, 7 and 8 bytes give entries of Length 12, 12 and 16.
    Bytes expected = Builder{}
                         .U32(2)
                         .U32(1)
                         .U32(2)
                         .U32(28)
                         .U32(5)
                         .U32(5)
                         .U32(52)
                         .U16(12)
                         .U16(0)
                         .Text("Hello")
                         .Zeros(3)
                         .U16(12)
                         .U16(0)
                         .Text("1234567")
                         .Zeros(1)
                         .U16(16)
                         .U16(0)
                         .Text("12345678")
                         .Zeros(4)
                         .bytes;
    TStringList lines = Lines({{"Hello", 1}, {"1234567", 2}, {"12345678", 5}});
    EXPECT_EQ(EncodeMessageTable(lines), expected);
    EXPECT_EQ(DecodeMessages(expected), lines);
    EXPECT_EQ(EncodeMessageTable({}), Bytes(4, 0));
}

TEST(MessageTable, BlocksFollowRunsInListOrder) {
    struct Case {
        std::vector<std::int32_t> ids;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> blocks;
    };
    std::vector<Case> cases = {
        {{1, 2, 3, 10, 11}, {{1, 3}, {10, 11}}},
        {{5, 4}, {{5, 5}, {4, 4}}},
        {{7}, {{7, 7}}},
        {{-1, 0}, {{0xFFFFFFFF, 0xFFFFFFFF}, {0, 0}}},  // the largest id ends a run
    };
    for (const auto& c : cases) {
        TStringList lines;
        for (auto id : c.ids) lines.Add("m" + std::to_string(id), id);
        Bytes table = EncodeMessageTable(lines);
        ASSERT_EQ(MessageBlockCount(table), c.blocks.size());
        for (std::size_t i = 0; i < c.blocks.size(); ++i) {
            Builder record;
            record.U32(c.blocks[i].first).U32(c.blocks[i].second);
            EXPECT_TRUE(std::equal(record.bytes.begin(), record.bytes.end(), table.begin() + 4 + 12 * i));
        }
        EXPECT_EQ(DecodeMessages(table), lines);
    }
}

TEST(MessageTable, AddingABlockMovesTheEntriesBehindTheNewRecord) {
    Bytes table = EncodeMessageTable(Lines({{"one", 1}}));
    AddMessageBlock(table, 100, {"hundred", "hundred one"});
    Bytes expected = Builder{}
                         .U32(2)
                         .U32(1)
                         .U32(1)
                         .U32(28)
                         .U32(100)
                         .U32(101)
                         .U32(36)
                         .U16(8)
                         .U16(0)
                         .Text("one")
                         .Zeros(1)
                         .U16(12)
                         .U16(0)
                         .Text("hundred")
                         .Zeros(1)
                         .U16(16)
                         .U16(0)
                         .Text("hundred one")
                         .Zeros(1)
                         .bytes;
    EXPECT_EQ(table, expected);
}

TEST(MessageTable, Utf16EntriesReadAsTextAndComeBackAnsiAndShorter) {
    Bytes wide = Builder{}
                     .U32(1)
                     .U32(3)
                     .U32(4)
                     .U32(16)
                     .U16(16)
                     .U16(1)
                     .Wide(u"Disk")
                     .U16(0)
                     .U16(0)
                     .U16(20)
                     .U16(1)
                     .Wide(u"Gr\u00FC\u00DF")
                     .U16(0)
                     .Zeros(6)
                     .bytes;
    TStringList lines = DecodeMessages(wide);
    TStringList expected = Lines({{"Disk", 3}});
    expected.Add(WideToNarrow(u"Gr\u00FC\u00DF"), 4);  // the narrow text of this build
    EXPECT_EQ(lines, expected);

    Bytes ansi = EncodeMessageTable(lines);
    EXPECT_LT(ansi.size(), wide.size());
    EXPECT_EQ(ansi[28 + 2], 0);  // Flags of the first entry: ANSI
    EXPECT_EQ(DecodeMessages(ansi), lines);
}

TEST(MessageTable, DamagedTablesRaise) {
    auto table = [](std::uint32_t low, std::uint32_t high, std::uint32_t offset, Bytes entries) {
        Builder b;
        b.U32(1).U32(low).U32(high).U32(offset);
        b.bytes.insert(b.bytes.end(), entries.begin(), entries.end());
        return b.bytes;
    };
    Bytes good = Builder{}.U16(8).U16(0).Text("abc").Zeros(1).bytes;
    ASSERT_NO_THROW(DecodeMessages(table(1, 1, 16, good)));
    struct Case {
        const char* what;
        Bytes bytes;
    };
    std::vector<Case> cases = {
        {"no block count", Bytes(3, 0)},
        {"block count beyond the records", Builder{}.U32(2).U32(1).U32(1).U32(16).bytes},
        {"record cut short", Builder{}.U32(1).U32(1).U32(1).bytes},
        {"last id below first id", table(2, 1, 16, good)},
        {"offset past the end", table(1, 1, 1000, good)},
        {"more ids than entries", table(1, 2, 16, good)},
        {"a huge id range", table(0, 0xFFFFFFFF, 16, good)},
        {"Length below the header", table(1, 1, 16, Builder{}.U16(2).U16(0).Text("ab").bytes)},
        {"Length zero", table(1, 1, 16, Builder{}.U16(0).U16(0).Zeros(4).bytes)},
        {"Length past the end", table(1, 1, 16, Builder{}.U16(40).U16(0).Text("abc").Zeros(1).bytes)},
        {"ANSI text without null", table(1, 1, 16, Builder{}.U16(8).U16(0).Text("abcd").bytes)},
        {"UTF-16 text without null", table(1, 1, 16, Builder{}.U16(8).U16(1).Wide(u"ab").Text("x").bytes)},
        {"odd-sized UTF-16 area", table(1, 1, 16, Builder{}.U16(7).U16(1).Wide(u"a").Text("x").bytes)},
    };
    for (const auto& c : cases) {
        EXPECT_THROW(DecodeMessages(c.bytes), FormatError) << c.what;
    }
}

TEST(MessageTable, BlockIndexOutsideTheTableIsRefused) {
    Bytes table = EncodeMessageTable(Lines({{"a", 1}}));
    TStringList lines;
    try {
        ReadMessageBlock(table, 1, lines);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Invalid block no");
    }
}

TEST(MessageTable, RefusesTextsTooLongForAnEntry) {
    // 65527 bytes + null + header, rounded up, is the largest Length a 16-bit field holds: 65532.
    Bytes table = EncodeMessageTable(Lines({{"", 1}}));
    AddMessageBlock(table, 2, {std::string(65527, 'x')});
    TStringList lines = DecodeMessages(table);
    ASSERT_EQ(lines.Count(), 2u);
    EXPECT_EQ(lines[1].size(), 65527u);
    Bytes before = table;
    EXPECT_THROW(AddMessageBlock(table, 3, {"fits", std::string(65528, 'x')}), Error);
    EXPECT_EQ(table, before);  // nothing written, not even the text that fits
    EXPECT_THROW(AddMessageBlock(table, 0xFFFFFFFF, {"a", "b"}), Error);
}

TEST(ImportedText, SplitsAtEveryLineBreakAndStopsAtAZeroByteAfterAByteOrderMark) {
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    };
    std::vector<Case> cases = {
        {"", {}},
        {"one", {"one"}},
        {"one\r\ntwo\r\n", {"one", "two"}},
        {"a\rb\nc\r\n\r\nd", {"a", "b", "c", "", "d"}},
        {"\n\nx", {"", "", "x"}},
        {std::string("a\nb\0c\nd", 7), {"a", "b"}},
        // A UTF-8 file that an editor began with a byte-order mark: the mark is no text; inside,
        // or alone, the same bytes are text.
        {"\xEF\xBB\xBFone\r\ntwo", {"one", "two"}},
        {"\xEF\xBB\xBF", {}},
        {"a\n\xEF\xBB\xBF", {"a", "\xEF\xBB\xBF"}},
    };
    for (const auto& c : cases) {
        TStringList lines = SplitImportedText(c.text);
        std::vector<std::string> texts;
        for (const auto& line : lines.Lines()) {
            texts.push_back(line.text);
            EXPECT_EQ(line.value, 0);
        }
        EXPECT_EQ(texts, c.lines) << c.text;
    }
}

TEST(Snippet, WritesHeaderLanguageAndOneLinePerString) {
    TStringList lines = Lines({{"First", 0}, {"Second one", 3}});
    EXPECT_EQ(StringTableSnippet(lines, 0x0409),
              "STRINGTABLE LANGUAGE 9,1\r\n{\r\n    0\t\"First\"\r\n    3\t\"Second one\"\r\n}\r\n");
    EXPECT_EQ(StringTableSnippet(lines, 0), "STRINGTABLE\r\n{\r\n    0\t\"First\"\r\n    3\t\"Second one\"\r\n}\r\n");
    // Digits above 9 carry 0x: a bare "A" would be a name to the compiler, a bare "10" decimal.
    EXPECT_EQ(StringTableSnippet({}, 0x0C0A), "STRINGTABLE LANGUAGE 0xA,3\r\n{\r\n}\r\n");
    EXPECT_EQ(StringTableSnippet({}, 0x0410), "STRINGTABLE LANGUAGE 0x10,1\r\n{\r\n}\r\n");
    EXPECT_EQ(StringTableSnippet({}, 0x7C04), "STRINGTABLE LANGUAGE 4,0x1F\r\n{\r\n}\r\n");
}

TEST(Snippet, EscapesWhatAResourceCompilerWouldReadAsSyntax) {
    struct Case {
        std::string text;
        std::string escaped;
    };
    std::vector<Case> cases = {
        {"plain text, 100% & more {}", "plain text, 100% & more {}"},
        {"say \"hi\"", "say \"\"hi\"\""},
        {"C:\\dir\\", "C:\\\\dir\\\\"},
        {"a\r\nb\tc", "a\\r\\nb\\tc"},
        {"\x01"
         "7\x1B\x7F",
         "\\0017\\033\\177"},
        {"Gr\xC3\xBC\xC3\x9F", "Gr\xC3\xBC\xC3\x9F"},
    };
    for (const auto& c : cases) EXPECT_EQ(EscapeScriptText(c.text), c.escaped) << c.text;
}
