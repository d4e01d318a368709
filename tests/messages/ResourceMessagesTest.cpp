// The string-table and message-table kinds as resource objects: creation, lines and ids, export,
// snippet, import into a module, and the kind selection that builds them.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ByteWriter.h"
#include "Errors.h"
#include "ResourceMessages.h"
#include "TextTableCodec.h"

using namespace kestrand;

namespace {

using Bytes = std::vector<std::uint8_t>;

TStringList Lines(std::initializer_list<std::pair<const char*, std::int32_t>> items) {
    TStringList list;
    for (const auto& [text, id] : items) list.Add(text, id);
    return list;
}

template <class Kind>
TStringList LinesOf(const Kind& resource) {
    TStringList lines;
    resource.GetLines(lines);
    return lines;
}

std::string StreamText(const TMemoryStream& stream) {
    return std::string(stream.Bytes().begin(), stream.Bytes().end());
}

// A text file in the test's temporary folder, removed at the end of the test.
class TextFile {
public:
    explicit TextFile(const std::string& content) {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        path_ = std::filesystem::temp_directory_path() /
                (std::string("kestrand-") + test->test_suite_name() + "-" + test->name() + ".txt");
        std::ofstream(path_, std::ios::binary) << content;
    }
    ~TextFile() { std::filesystem::remove(path_); }
    std::string Path() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

// Every string table of the module: block number -> lines.
std::vector<std::pair<int, TStringList>> StringTables(const TResourceModule& module) {
    std::vector<std::pair<int, TStringList>> tables;
    for (std::size_t i = 0; i < module.ResourceCount(); ++i) {
        if (auto* table = dynamic_cast<TStringsResource*>(&module.ResourceAt(i))) {
            tables.emplace_back(table->ResourceName().Number(), LinesOf(*table));
        }
    }
    return tables;
}

}  // namespace

TEST(StringsResource, NewBlockIsEmptyAndTakesTheBlockOfItsStringId) {
    TResourceModule module;
    auto created = TStringsResource::CreateNew(&module, 40);
    EXPECT_EQ(created->ResourceName(), TResourceId(std::uint16_t{3}));
    EXPECT_EQ(created->NameText(), "32");
    EXPECT_EQ(created->TypeText(), "Strings");
    EXPECT_EQ(created->ResourceType(), TResourceId(std::uint16_t{6}));

    auto* table = static_cast<TStringsResource*>(TWriteableResource::InsertNew(std::move(created)));
    ASSERT_EQ(module.ResourceCount(), 1u);
    EXPECT_EQ(&module.ResourceAt(0), table);
    EXPECT_EQ(table->Data()->Vector(), Bytes(32, 0));
    EXPECT_TRUE(LinesOf(*table).Empty());

    table->SetLines(Lines({{"A", 0}, {"B", 0}, {"C", 0}}));
    EXPECT_EQ(LinesOf(*table), Lines({{"A", 32}, {"B", 33}, {"C", 34}}));

    for (std::int64_t id : {-1LL, 65536LL}) {
        try {
            TStringsResource::CreateNew(&module, id);
            FAIL() << id;
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), "String resources must have numeric IDs");
        }
    }
    EXPECT_EQ(TStringsResource::CreateNew(&module, 65535)->NameText(), "65520");
}

TEST(StringsResource, RenamingTakesAStringIdAndFindingComparesTheBlock) {
    TResourceModule module;
    auto* table =
        static_cast<TStringsResource*>(TWriteableResource::InsertNew(TStringsResource::CreateNew(&module, 0)));
    table->SetNameText("12");
    EXPECT_EQ(table->ResourceName(), TResourceId(std::uint16_t{1}));
    table->SetNameText("16");
    EXPECT_EQ(table->ResourceName(), TResourceId(std::uint16_t{2}));
    EXPECT_THROW(table->SetNameText("ABC"), Error);
    EXPECT_EQ(module.FindResourceById<TStringsResource>(1), table);
    EXPECT_EQ(module.FirstFreeId<TStringsResource>(), 0);
}

TEST(StringsResource, SetLinesWritesSlotsInOrderAndRefusesMoreThanABlockHolds) {
    TStringsResource table(nullptr, TResourceId(std::uint16_t{2}), {});
    table.SetLines(Lines({{"x", 99}, {"y", 5}}));
    EXPECT_EQ(LinesOf(table), Lines({{"x", 16}, {"y", 17}}));

    Bytes before = table.Data()->Vector();
    TStringList seventeen;
    for (int i = 0; i < 17; ++i) seventeen.Add("line " + std::to_string(i));
    EXPECT_THROW(table.SetLines(seventeen), Error);
    EXPECT_EQ(table.Data()->Vector(), before);
}

TEST(StringsResource, SharedDataSeesTheNewLines) {
    TStringsResource table(nullptr, TResourceId(std::uint16_t{1}), EncodeStringBlock(Lines({{"old", 0}})));
    TStringsResource viewer(nullptr, TResourceId(std::uint16_t{1}), {});
    viewer.SetData(table.Data());
    table.SetLines(Lines({{"new", 0}}));
    EXPECT_EQ(LinesOf(viewer), Lines({{"new", 0}}));
}

TEST(StringsResource, ExportWritesTextsWithoutIds) {
    TStringList slots;
    Bytes block;
    {
        // Strings in slots 2 and 9 of block 1.
        TStringList spaced;
        for (int i = 0; i < 16; ++i) spaced.Add(i == 2 ? "two" : i == 9 ? "nine" : "");
        block = EncodeStringBlock(spaced);
    }
    TStringsResource table(nullptr, TResourceId(std::uint16_t{1}), block);
    EXPECT_EQ(LinesOf(table), Lines({{"two", 2}, {"nine", 9}}));
    TMemoryStream out;
    table.Export(out);
    EXPECT_EQ(StreamText(out), "two\r\nnine\r\n");
    EXPECT_EQ(table.ExportFilter(), "Text files (*.txt)|*.txt");
    EXPECT_EQ(table.ExportCapabilities(), 3);
}

TEST(StringsResource, SnippetCarriesTheLanguageAndTheBlockIds) {
    TStringsResource table(nullptr, TResourceId(std::uint16_t{1}), {});
    table.SetLines(Lines({{"First", 0}, {"Say \"yes\"", 0}}));
    table.SetLanguageId(0x0409);
    TMemoryStream out;
    table.ExportSnippet(out);
    EXPECT_EQ(StreamText(out),
              "STRINGTABLE LANGUAGE 9,1\r\n{\r\n    0\t\"First\"\r\n    1\t\"Say \"\"yes\"\"\"\r\n}\r\n");
}

TEST(StringsResource, ImportOf17LinesFillsThisBlockAndTheFirstFreeOne) {
    std::string text;
    for (int i = 1; i <= 17; ++i) text += "line " + std::to_string(i) + "\r\n";
    TextFile file(text);

    TResourceModule module;
    TWriteableResource::InsertNew(TStringsResource::CreateNew(&module, 0));   // block 1
    TWriteableResource::InsertNew(TStringsResource::CreateNew(&module, 32));  // block 3
    auto* imported = TWriteableResource::ImportFile(TStringsResource::CreateNew(&module, 64), file.Path());

    ASSERT_EQ(module.ResourceCount(), 4u);
    EXPECT_EQ(&module.ResourceAt(2), imported);
    auto tables = StringTables(module);
    EXPECT_EQ(tables[2].first, 5);
    ASSERT_EQ(tables[2].second.Count(), 16u);
    EXPECT_EQ(tables[2].second[0], "line 1");
    EXPECT_EQ(tables[2].second.Value(15), 79);
    EXPECT_EQ(tables[3].first, 2);  // the lowest block no string table used
    EXPECT_EQ(tables[3].second, Lines({{"line 17", 16}}));
}

// String ids run from 0 to 65535: 4096 blocks. 65,536 lines fill them all in an empty module;
// with one block taken they need one more than is free, which is said before anything changes.
TEST(StringsResource, ImportFillsEveryBlockAndRefusesWhenTheIdsRunOut) {
    std::string text;
    for (int i = 0; i < 65536; ++i) text += "s" + std::to_string(i) + "\n";
    TextFile file(text);
    {
        TResourceModule module;
        TWriteableResource::ImportFile(TStringsResource::CreateNew(&module, 0), file.Path());
        ASSERT_EQ(module.ResourceCount(), 4096u);
        auto& last = dynamic_cast<TStringsResource&>(module.ResourceAt(4095));
        EXPECT_EQ(last.ResourceName(), TResourceId(4096));
        EXPECT_EQ(LinesOf(last)[15], "s65535");
        EXPECT_EQ(LinesOf(last).Value(15), 65535);
    }
    TResourceModule module;
    TWriteableResource::InsertNew(TStringsResource::CreateNew(&module, 160));  // block 11
    auto created = TStringsResource::CreateNew(&module, 0);
    TStringsResource* imported = created.get();
    try {
        TWriteableResource::ImportFile(std::move(created), file.Path());
        ADD_FAILURE() << "4097 blocks were made";
    } catch (const Error& error) {
        EXPECT_EQ(error.Message(),
                  "The 65536 lines need 4096 string tables, but only 4095 of the 4096 are free (a table holds 16 "
                  "strings, and string ids run from 0 to 65535)");
    }
    ASSERT_EQ(module.ResourceCount(), 2u) << "no block beyond the one being imported into";
    EXPECT_EQ(imported->Data()->Vector(), Bytes(32, 0));
}

TEST(StringsResource, ImportOfAnEmptyOrMissingFileLeavesAnEmptyListedBlock) {
    TextFile empty("");
    TResourceModule module;
    auto* table = TWriteableResource::ImportFile(TStringsResource::CreateNew(&module, 0), empty.Path());
    EXPECT_EQ(table->Data()->Vector(), Bytes(32, 0));

    auto missing = TStringsResource::CreateNew(&module, 16);
    TStringsResource* raw = missing.get();
    EXPECT_THROW(TWriteableResource::ImportFile(std::move(missing), empty.Path() + ".missing"), SystemError);
    ASSERT_EQ(module.ResourceCount(), 2u);
    EXPECT_EQ(&module.ResourceAt(1), raw);
    EXPECT_EQ(raw->Data()->Vector(), Bytes(32, 0));
}

TEST(MessagesResource, NewTableLinesAndBlocks) {
    TResourceModule module;
    auto* table = static_cast<TMessagesResource*>(
        TWriteableResource::InsertNew(TMessagesResource::CreateNew(&module, TResourceId(std::uint16_t{1}))));
    EXPECT_EQ(table->Data()->Vector(), Bytes(4, 0));
    EXPECT_EQ(table->BlockCount(), 0u);
    EXPECT_EQ(table->TypeText(), "Message Table");
    EXPECT_EQ(table->ResourceType(), TResourceId(std::uint16_t{11}));
    EXPECT_EQ(table->ExportCapabilities(), 1);

    TStringList lines = Lines({{"a", 1}, {"b", 2}, {"c", 3}, {"j", 10}, {"k", 11}});
    table->SetLines(lines);
    EXPECT_EQ(table->BlockCount(), 2u);
    TStringList second;
    table->ReadBlock(1, second);
    EXPECT_EQ(second, Lines({{"j", 10}, {"k", 11}}));
    EXPECT_EQ(LinesOf(*table), lines);

    table->AddBlock(20, Lines({{"t", 0}}));
    EXPECT_EQ(table->BlockCount(), 3u);
    TMemoryStream out;
    table->Export(out);
    EXPECT_EQ(StreamText(out), "a\r\nb\r\nc\r\nj\r\nk\r\nt\r\n");

    TMemoryStream snippet;
    EXPECT_THROW(table->ExportSnippet(snippet), Error);
}

TEST(MessagesResource, ImportNumbersTheMessagesFromOne) {
    TextFile file("Disk full\nFile \"%1\" not found\r\n\r\nDone");
    TResourceModule module;
    auto* table = static_cast<TMessagesResource*>(TWriteableResource::ImportFile(
        TMessagesResource::CreateNew(&module, TResourceId(std::uint16_t{1})), file.Path()));
    EXPECT_EQ(LinesOf(*table), Lines({{"Disk full", 1}, {"File \"%1\" not found", 2}, {"", 3}, {"Done", 4}}));
    EXPECT_EQ(table->BlockCount(), 1u);
}

TEST(MessagesResource, TooLongTextIsRefusedAndDataKept) {
    TMessagesResource table(nullptr, TResourceId(std::uint16_t{1}), EncodeMessageTable(Lines({{"kept", 1}})));
    Bytes before = table.Data()->Vector();
    TStringList lines = Lines({{"short", 1}});
    lines.Add(std::string(70000, 'x'), 2);
    EXPECT_THROW(table.SetLines(lines), Error);
    EXPECT_EQ(table.Data()->Vector(), before);
}

TEST(MessagesResource, DamagedTableRaisesFromGetLines) {
    Bytes damaged = EncodeMessageTable(Lines({{"text", 1}}));
    damaged.resize(damaged.size() - 4);
    TMessagesResource table(nullptr, TResourceId(std::uint16_t{1}), damaged);
    TStringList lines;
    EXPECT_THROW(table.GetLines(lines), FormatError);
}

// UTF-16 bytes of a string-table block (slot 0 "a", slot 1 `text`) and of a message table (ids 1
// and 2, UTF-16 entries "a" and `text`).
Bytes StringBlockWith(std::u16string_view text) {
    Bytes block;
    ByteAppender out(block);
    out.U16(1), out.U16(u'a');
    out.U16(static_cast<std::uint16_t>(text.size()));
    out.Utf16(text);
    for (int slot = 2; slot < 16; ++slot) out.U16(0);
    return block;
}

Bytes MessageTableWith(std::u16string_view text) {
    Bytes table;
    ByteAppender out(table);
    auto entry = [&](std::u16string_view entryText) {
        const std::size_t length = (4 + 2 * (entryText.size() + 1) + 3) / 4 * 4;
        out.U16(static_cast<std::uint16_t>(length)), out.U16(1);
        out.Utf16(entryText);
        out.Zeros(length - 4 - 2 * entryText.size());
    };
    out.U32(1), out.U32(1), out.U32(2), out.U32(16);
    entry(u"a");
    entry(text);
    return table;
}

// A text that the narrow text cannot hold is never written back changed: SetLines refuses and
// names it, and Data keeps its bytes. Natively (UTF-8) only a lone surrogate is such a text;
// under Wine (code page 1252) a Japanese one is too. "Café" is held everywhere and rewritten.
TEST(TextTables, TextsTheNarrowTextCannotHoldAreNotRewritten) {
#ifdef _WIN32
    constexpr bool kJapaneseHeld = false;
#else
    constexpr bool kJapaneseHeld = true;
#endif
    const std::pair<std::u16string, bool> texts[] = {
        {u"Caf\u00E9", true}, {u"\u682A\u5F0F", kJapaneseHeld}, {u"x\xD800", false}};
    for (const auto& [text, held] : texts) {
        SCOPED_TRACE(held ? "held" : "not held");
        TStringsResource strings(nullptr, TResourceId(std::uint16_t{1}), StringBlockWith(text));
        TMessagesResource messages(nullptr, TResourceId(std::uint16_t{1}), MessageTableWith(text));
        const std::pair<TTextResource*, const char*> tables[] = {{&strings, "the string 1"},
                                                                 {&messages, "the message 2"}};
        for (const auto& [table, named] : tables) {
            const Bytes before(table->Data()->Bytes().begin(), table->Data()->Bytes().end());
            TStringList lines;
            table->GetLines(lines);
            try {
                table->SetLines(lines);
                EXPECT_TRUE(held) << named << " was rewritten";
                TStringList again;
                table->GetLines(again);
                EXPECT_EQ(again.Text(), lines.Text());
            } catch (const Error& e) {
                EXPECT_FALSE(held) << e.Message();
                EXPECT_NE(e.Message().find(named), std::string::npos) << e.Message();
                EXPECT_EQ(Bytes(table->Data()->Bytes().begin(), table->Data()->Bytes().end()), before);
            }
        }
    }
}

TEST(KindSelection, TypesSixAndElevenBuildTheTextKinds) {
    TResourceModule module;
    Bytes block = EncodeStringBlock(Lines({{"hello", 0}}));
    auto* strings = module.CreateResource(TResourceId(std::uint16_t{6}), TResourceId(std::uint16_t{7}), block, 0x0407);
    ASSERT_NE(dynamic_cast<TStringsResource*>(strings), nullptr);
    EXPECT_EQ(strings->NameText(), "96");
    EXPECT_FALSE(strings->ExplicitType().has_value());

    auto* messages = module.CreateResource(TResourceId(std::uint16_t{11}), TResourceId(std::uint16_t{1}),
                                           EncodeMessageTable(Lines({{"m", 5}})), 0x0409);
    ASSERT_NE(dynamic_cast<TMessagesResource*>(messages), nullptr);
    EXPECT_EQ(messages->NameText(), "001");
}
