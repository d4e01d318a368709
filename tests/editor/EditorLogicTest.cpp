#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "Declaration.h"
#include "MimeCatalogue.h"
#include "PlainRows.h"
#include "SortedMimeRows.h"
#include "TextRules.h"

namespace kestrand::editor {
namespace {

using namespace kestrand::declaration;

TEST(TextRules, TrimRemovesBlanksAndControlCharactersOnly) {
    EXPECT_EQ(Trim(" \t zip\r\n "), "zip");
    EXPECT_EQ(Trim("a b"), "a b");
    EXPECT_EQ(Trim("  "), "");
    EXPECT_EQ(Trim("\xA0x\xA0"), "\xA0x\xA0");  // a high byte is text, not a blank
}

TEST(TextRules, CaseIsIgnoredForAToZOnly) {
    EXPECT_TRUE(SameTextAZ("ZIP", "zip"));
    EXPECT_TRUE(SameTextAZ("Application/X-Tar", "application/x-tar"));
    EXPECT_FALSE(SameTextAZ("zip", "zip "));
    EXPECT_FALSE(SameTextAZ("\xC4", "\xE4"));  // A umlaut and a umlaut in code page 1252
    EXPECT_LT(CompareExtensions("Doc", "exe"), 0);
    EXPECT_LT(CompareExtensions("ta", "TAR"), 0);
    EXPECT_EQ(CompareExtensions("TAR", "tar"), 0);
}

TEST(TextRules, AddSlash) {
    EXPECT_EQ(AddSlash(""), "");
    EXPECT_EQ(AddSlash("C:\\"), "C:\\");
    EXPECT_EQ(AddSlash("C:\\Programs"), "C:\\Programs\\");
}

TEST(CatalogueLines, LineEndsNulAndLastLine) {
    using Lines = std::vector<std::string>;
    EXPECT_EQ(CatalogueLines(""), Lines{});
    EXPECT_EQ(CatalogueLines("a\r\nb\nc\rd"), (Lines{"a", "b", "c", "d"}));
    EXPECT_EQ(CatalogueLines("a\n\n\r\nb\n"), (Lines{"a", "", "", "b"}));
    EXPECT_EQ(CatalogueLines("a\n\r"), (Lines{"a", ""}));
    EXPECT_EQ(CatalogueLines(std::string("a b\nc\0d e\nf", 11)), (Lines{"a b", "c"}));
}

TEST(CatalogueRows, LineSyntax) {
    using Rows = std::vector<CatalogueRow>;
    struct Case {
        std::string line;
        Rows rows;
    };
    const Case cases[] = {
        {"application/zip zip  jar", {{"zip  ", " application/zip"}, {"jar", " application/zip"}}},
        {"// application/zip zip", {}},
        {" // application/zip zip", {{"// ", " "}, {"application/zip ", " "}, {"zip", " "}}},
        {"text/plain", {}},
        {"", {}},
        {"text/plain   ", {}},
        {"text/plain\ttxt", {}},
        {"text/plain\ttxt asc", {{"asc", " text/plain\ttxt"}}},
        {"a/b x\ty z\t", {{"x\ty ", " a/b"}, {"z", " a/b"}}},
        {"a/b zip zip", {{"zip ", " a/b"}, {"zip", " a/b"}}},
        {"a/b one // two", {{"one ", " a/b"}, {"// ", " a/b"}, {"two", " a/b"}}},
        {"a/b .ZIP", {{".ZIP", " a/b"}}},
    };
    for (const auto& c : cases) EXPECT_EQ(CatalogueRows(c.line), c.rows) << '"' << c.line << '"';
}

TEST(CatalogueRows, AppendCatalogueCountsEveryLineAndSortsRows) {
    PlainRows list;
    int linesSeen = 0;
    AppendCatalogue({"application/zip zip", "", "// x/y z", "application/msword doc", "application/zip zip"}, list,
                    [&] { ++linesSeen; });
    EXPECT_EQ(linesSeen, 5);
    ASSERT_EQ(list.rows.size(), 3u);
    EXPECT_EQ(list.rows[0], (PlainRow{"doc", " application/msword", false}));
    EXPECT_EQ(list.rows[1], (PlainRow{"zip", " application/zip", false}));
    EXPECT_EQ(list.rows[2], (PlainRow{"zip", " application/zip", false}));
}

TEST(SplitDeclaredLists, PiecesAndPairing) {
    using Pairs = std::vector<DeclaredPair>;
    EXPECT_EQ(SplitDeclaredLists("zip|tar|exe|", "a|b|c|"), (Pairs{{"zip", "a"}, {"tar", "b"}, {"exe", "c"}}));
    EXPECT_EQ(SplitDeclaredLists("zip|tar|exe", "a|b|c"), (Pairs{{"zip", "a"}, {"tar", "b"}, {"exe", "c"}}));
    EXPECT_EQ(SplitDeclaredLists("zip|", "a|b|"), (Pairs{{"zip", "a"}, {"", "b"}}));
    EXPECT_EQ(SplitDeclaredLists("zip|tar|exe|", "a|"), (Pairs{{"zip", "a"}}));
    EXPECT_EQ(SplitDeclaredLists("zip||exe|", "a||c|"), (Pairs{{"zip", "a"}, {"", ""}, {"exe", "c"}}));
    EXPECT_EQ(SplitDeclaredLists(" zip |", " a|"), (Pairs{{" zip ", " a"}}));
    EXPECT_EQ(SplitDeclaredLists("zip|", ""), Pairs{});
    EXPECT_EQ(SplitDeclaredLists("", "a|"), (Pairs{{"", "a"}}));
}

PlainRows Catalogue(std::initializer_list<const char*> lines) {
    PlainRows list;
    AppendCatalogue(std::vector<std::string>(lines.begin(), lines.end()), list, [] {});
    return list;
}

TEST(TickDeclaredPairs, TicksMatchesAndAppendsTheRest) {
    PlainRows list = Catalogue({"application/zip zip", "application/zip zip", "text/plain txt"});
    TickDeclaredPairs(
        list, SplitDeclaredLists("ZIP|tar|exe|tar|",
                                 "application/zip|application/x-tar|application/x-msdownload|application/x-tar|"));
    const std::vector<PlainRow> expected = {
        {"exe", " application/x-msdownload", true}, {"tar", " application/x-tar", true}, {"txt", " text/plain", false},
        {"zip", " application/zip", true},          {"zip", " application/zip", true},
    };
    EXPECT_EQ(list.rows, expected);
}

TEST(TickDeclaredPairs, PiecesWithBlanksNeverMatchAndAppendEachTime) {
    PlainRows list = Catalogue({"application/zip zip"});
    TickDeclaredPairs(list, SplitDeclaredLists(" zip| zip|", "application/zip|application/zip|"));
    ASSERT_EQ(list.rows.size(), 3u);
    EXPECT_FALSE(list.rows[2].ticked);  // " zip" sorts before "zip"
    EXPECT_EQ(list.rows[0], (PlainRow{" zip", " application/zip", true}));
    EXPECT_EQ(list.rows[1], (PlainRow{" zip", " application/zip", true}));
}

TEST(TickDeclaredPairs, EmptyExtensionsAreAppended) {
    PlainRows list;
    TickDeclaredPairs(list, SplitDeclaredLists("zip|", "application/zip|text/plain|"));
    const std::vector<PlainRow> expected = {{"", " text/plain", true}, {"zip", " application/zip", true}};
    EXPECT_EQ(list.rows, expected);
}

TEST(BuildWrittenLists, TickedRowsTrimmedInListOrder) {
    PlainRows list;
    list.AppendRow("zip  ", " application/zip", true);
    list.AppendRow("txt", " text/plain", false);
    list.AppendRow(" exe ", " application/x-msdownload ", true);
    list.AppendRow("   ", " application/x-blank", true);
    EXPECT_EQ(BuildWrittenLists(list),
              (WrittenLists{"|exe|zip|", "application/x-blank|application/x-msdownload|application/zip|"}));
    for (auto& row : list.rows) row.ticked = false;
    EXPECT_EQ(BuildWrittenLists(list), (WrittenLists{"", ""}));
}

TEST(BuildWrittenLists, RoundTripsTheShippedDeclaration) {
    const std::string exts = "zip|tar|tar|exe|doc|zip|exe|";
    const std::string mimes =
        "application/zip|application/x-gtar|application/x-tar|application/octet-stream|application/msword|"
        "application/x-zip-compressed|application/x-msdownload|";
    PlainRows list = Catalogue({"application/zip zip", "application/x-gtar tgz tar", "text/plain txt"});
    TickDeclaredPairs(list, SplitDeclaredLists(exts, mimes));
    const auto written = BuildWrittenLists(list);
    EXPECT_EQ(written.fileExtents, "doc|exe|exe|tar|tar|zip|zip|");
    auto again = SplitDeclaredLists(written.fileExtents, written.mimeTypes);
    auto before = SplitDeclaredLists(exts, mimes);
    auto byText = [](const DeclaredPair& a, const DeclaredPair& b) {
        return std::tie(a.extension, a.mimeType) < std::tie(b.extension, b.mimeType);
    };
    std::sort(again.begin(), again.end(), byText);
    std::sort(before.begin(), before.end(), byText);
    EXPECT_EQ(again, before);
}

// The window's rows, shown in the order of column 0.
std::vector<PlainRow> Shown(const SortedMimeRows& rows) {
    std::vector<PlainRow> shown;
    for (std::size_t row = 0; row < rows.RowCount(); ++row)
        shown.push_back({rows.RowText(row, 0), rows.RowText(row, 1), rows.RowTicked(row)});
    return shown;
}

TEST(SortedMimeRows, HeldSortingEndsInTheOrderOfSortedInsertion) {
    // Equal extensions in other cases keep the order they came in; ticks travel with their rows.
    const std::vector<PlainRow> incoming = {
        {"zip", " a/1", false}, {"ZIP", " a/2", true},  {"doc", " a/3", false}, {"Zip", " a/4", false},
        {"", " a/5", true},     {"tar", " a/6", false}, {"DOC", " a/7", true},  {"zip ", " a/8", false},
    };
    const std::vector<PlainRow> expected = {
        {"", " a/5", true},     {"doc", " a/3", false}, {"DOC", " a/7", true},  {"tar", " a/6", false},
        {"zip", " a/1", false}, {"ZIP", " a/2", true},  {"Zip", " a/4", false}, {"zip ", " a/8", false},
    };
    SortedMimeRows one;
    SortedMimeRows bulk;
    bulk.HoldSorting();
    for (const auto& row : incoming) {
        one.AppendRow(row.column0, row.column1, row.ticked);
        bulk.AppendRow(row.column0, row.column1, row.ticked);
    }
    EXPECT_EQ(Shown(one), expected);
    EXPECT_EQ(Shown(bulk), incoming) << "nothing moves while sorting is held";
    bulk.ResumeSorting();
    EXPECT_FALSE(bulk.SortingHeld());
    EXPECT_EQ(Shown(bulk), expected);

    // A row added later goes after the rows that sort equal to it.
    one.AppendRow("doc", " a/9", false);
    EXPECT_EQ(one.RowText(3, 1), " a/9");
    one.SetRowTicked(3, true);
    EXPECT_TRUE(one.RowTicked(3));
    EXPECT_THROW(one.RowText(one.RowCount(), 0), std::out_of_range);
    one.Clear();
    EXPECT_EQ(one.RowCount(), 0u);
}

TEST(SortedMimeRows, FindRowAsTheListSearches) {
    SortedMimeRows rows;
    for (const char* extension : {"doc", "docx", "DOC", "tar", "zip"}) rows.AppendRow(extension, " x/y", false);
    ASSERT_EQ(rows.RowText(1, 0), "DOC");  // doc, DOC, docx, tar, zip
    const struct {
        int start;
        const char* text;
        bool partial;
        bool wrap;
        int found;
    } cases[] = {
        {0, "doc", false, false, 0},   {1, "doc", false, false, 1},  {2, "doc", false, false, -1},
        {2, "doc", false, true, 0},    {2, "do", true, false, 2},    {3, "do", true, true, 0},
        {-1, "TAR", false, false, 3},  {99, "zip", false, false, 4}, {4, "docx", false, false, -1},
        {0, "docxx", true, false, -1}, {0, "", true, false, 0},      {0, "ta ", true, true, -1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rows.FindRow(c.start, c.text, c.partial, c.wrap), c.found)
            << c.start << " \"" << c.text << "\" partial " << c.partial << " wrap " << c.wrap;
    }
    EXPECT_EQ(SortedMimeRows().FindRow(0, "doc", true, true), -1);
}

TEST(ForbiddenPieceCharacter, OnlyTheSeparator) {
    EXPECT_EQ(ForbiddenPieceCharacter("zip"), '\0');
    EXPECT_EQ(ForbiddenPieceCharacter("application/x-zip"), '\0');
    EXPECT_EQ(ForbiddenPieceCharacter("zip|exe"), '|');
    EXPECT_EQ(ForbiddenPieceCharacter("|"), '|');
}

}  // namespace
}  // namespace kestrand::editor
