// restool's version editing on real modules (windres output): several values in one save, the
// fixed record's numbers, chosen or every string table, a new version resource, and refusals that
// leave the module as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>
#include <sstream>
#include <vector>

#include "Commands.h"
#include "Errors.h"
#include "ResourceModule.h"
#include "ResourceVersion.h"
#include "ScratchFolder.h"
#include "TextConvert.h"
#include "VersionEdit.h"
#include "VersionTree.h"
#include "WholeFile.h"

namespace kestrand::restool {
namespace {

namespace fs = std::filesystem;
using Pairs = std::vector<std::pair<std::string, std::string>>;

class VersionEditTest : public ::testing::Test {
protected:
    // A copy of a fixture module in the scratch folder.
    std::string Copy(const fs::path& fixture) {
        const fs::path copy = scratch_.Path() / fixture.filename();
        fs::copy_file(fixture, copy, fs::copy_options::overwrite_existing);
        return copy.string();
    }
    static fs::path Fixture(const char* name) { return fs::path(KESTRAND_RESTOOL_FIXTURES) / name; }

    test::ScratchFolder scratch_{"restool-version"};
};

VersionEdits Edits(std::vector<std::string> words) { return ParseVersionEdits(words); }

bool SameText(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) { return std::tolower(x) == std::tolower(y); });
}

std::vector<std::uint8_t> BytesOf(const TResource& resource) {
    return {resource.Data()->Bytes().begin(), resource.Data()->Bytes().end()};
}

VersionBlock TreeAt(const TResourceModule& module, std::size_t index) {
    return DecodeVersionTree(module.ResourceAt(index).Data()->Bytes());
}

Pairs StringsOf(VersionBlock& table) {
    Pairs pairs;
    for (const VersionBlock& entry : table.children) pairs.emplace_back(WideToNarrow(entry.key), entry.Text());
    return pairs;
}

std::vector<std::vector<std::uint8_t>> AllBytes(const TResourceModule& module) {
    std::vector<std::vector<std::uint8_t>> all;
    for (std::size_t i = 0; i < module.ResourceCount(); ++i) all.push_back(BytesOf(module.ResourceAt(i)));
    return all;
}

TEST_F(VersionEditTest, WindresVersionResourcesEncodeToTheirOwnBytes) {
    for (const fs::path& file : {fs::path(KESTRAND_VERSION_FIXTURE), Fixture("multi.dll")}) {
        TResourceModule module;
        module.SetFileName(file.string());
        int versions = 0;
        for (std::size_t i = 0; i < module.ResourceCount(); ++i) {
            if (dynamic_cast<TVersionInfoResource*>(&module.ResourceAt(i)) == nullptr) continue;
            ++versions;
            EXPECT_EQ(EncodeVersionTree(TreeAt(module, i)), BytesOf(module.ResourceAt(i))) << file << " " << i;
        }
        EXPECT_GT(versions, 0) << file;
    }
}

TEST_F(VersionEditTest, SeveralValuesAndTheFixedNumbersInOneSave) {
    const std::string file = Copy(KESTRAND_VERSION_FIXTURE);
    std::vector<std::vector<std::uint8_t>> before;
    {
        TResourceModule module;
        module.SetFileName(file);
        before = AllBytes(module);
        const VersionEditOutcome outcome =
            ApplyVersionEdits(module, Edits({"FileVersion", "9.8.7.6", "ProductVersion", "9.8", "CompanyName",
                                             "www.example.org x", "Added Key", "a value"}));
        EXPECT_TRUE(outcome.changed);
        EXPECT_EQ(outcome.changedIndexes, (std::vector<std::size_t>{25, 26})) << "both version resources";
        EXPECT_TRUE(outcome.notes.empty());
        module.SaveResources();
    }
    TResourceModule module;
    module.SetFileName(file);
    // The engine's own decoder reads the strings; the fixed record says what the strings say.
    auto& version = dynamic_cast<TVersionInfoResource&>(module.ResourceAt(25));
    EXPECT_EQ(version.KeyValue(version.IndexOfKey("FileVersion")).Value(), "9.8.7.6");
    EXPECT_EQ(version.KeyValue(version.IndexOfKey("CompanyName")).Value(), "www.example.org x");
    EXPECT_EQ(version.KeyValue(version.KeyCount() - 1).Key(), "Added Key");
    for (std::size_t index : {25u, 26u}) {
        VersionBlock root = TreeAt(module, index);
        FixedRecord record(root);
        EXPECT_EQ(record.FileVersion(), (VersionNumbers{9, 8, 7, 6})) << index;
        EXPECT_EQ(record.ProductVersion(), (VersionNumbers{9, 8, 0, 0})) << index;
    }
    // Every other resource keeps its bytes.
    const auto after = AllBytes(module);
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        if (i != 25 && i != 26) {
            EXPECT_EQ(after[i], before[i]) << "resource " << i;
        }
    }
}

TEST_F(VersionEditTest, StringOnlyNumbersOnlyAndAllowedEmptyValues) {
    struct Case {
        std::vector<std::string> words;
        std::string string;
        VersionNumbers numbers;
        bool note;
    };
    const Case cases[] = {
        {{"FileVersion", "3.4", "--string-only"}, "3.4", {1, 0, 0, 25}, false},
        {{"FileVersion", "3.4 beta", "--string-only"}, "3.4 beta", {1, 0, 0, 25}, false},
        {{"--numbers-only", "FileVersion", "3.4.5"}, "1.0.0.25", {3, 4, 5, 0}, false},
        {{"--allow-empty", "FileVersion", ""}, "", {1, 0, 0, 25}, true},
        // The key as given matches the stored one without regard to case; the stored spelling stays.
        {{"fileversion", "65535.0.0.1"}, "65535.0.0.1", {65535, 0, 0, 1}, false},
    };
    for (const Case& c : cases) {
        TResourceModule module;
        module.SetFileName(KESTRAND_VERSION_FIXTURE);
        const VersionEditOutcome outcome = ApplyVersionEdits(module, Edits(c.words));
        EXPECT_EQ(outcome.notes.size(), c.note ? 2u : 0u) << c.words[1];  // one for each version resource
        VersionBlock root = TreeAt(module, 25);
        const Pairs strings = StringsOf(*StringTables(root)[0]);
        const auto value =
            std::find_if(strings.begin(), strings.end(), [](const auto& pair) { return pair.first == "FileVersion"; });
        ASSERT_NE(value, strings.end()) << c.words[1];
        EXPECT_EQ(value->second, c.string) << c.words[1];
        EXPECT_EQ(FixedRecord(root).FileVersion(), c.numbers) << c.words[1];
        EXPECT_EQ(std::count_if(strings.begin(), strings.end(),
                                [](const auto& pair) { return SameText(pair.first, "FileVersion"); }),
                  1)
            << c.words[1];
    }
}

// What a build pipeline must never see pass: an empty build variable, a tag, a typo, a number too
// large. Each is refused as the command line's fault and the file keeps its bytes.
TEST_F(VersionEditTest, ValuesThatWouldLeaveTheNumbersBehindAreRefused) {
    const std::string file = Copy(Fixture("languages.dll"));
    const auto before = ReadWholeFile(file);
    const std::vector<std::vector<std::string>> refused = {
        {"FileVersion", ""},
        {"ProductVersion", "v2.1"},
        {"FileVersion", "1.2.x"},
        {"FileVersion", "1.2.70000"},
        {"CompanyName", ""},
        {"FileVersion", "1.2.3.4.5"},
        {"--allow-empty", "FileVersion", "1.2.x"},
    };
    for (const auto& words : refused) {
        std::vector<std::string> arguments{file};
        arguments.insert(arguments.end(), words.begin(), words.end());
        std::ostringstream out;
        EXPECT_THROW(RunSetVersion(arguments, out), UsageError) << words.back();
        EXPECT_EQ(ReadWholeFile(file), before) << words.back();
    }
    // The file last, as another tool takes it: the command's form, not "Cannot open FileVersion".
    std::ostringstream out;
    try {
        RunSetVersion(std::vector<std::string>{"FileVersion", "1.2.3.4", file}, out);
        ADD_FAILURE() << "the file last was taken";
    } catch (const UsageError& error) {
        EXPECT_NE(error.message.find("FILE comes first"), std::string::npos) << error.message;
    }
    EXPECT_THROW(RunSetVersion(std::vector<std::string>{"--string-only", file, "FileVersion", "x"}, out), UsageError);
    EXPECT_EQ(ReadWholeFile(file), before);
}

// A Japanese system shows the Japanese version resource: a stamp reaches every language, each
// table keeping its own other strings, unless a narrower choice is made.
TEST_F(VersionEditTest, EveryLanguagesVersionResourceIsStamped) {
    struct Case {
        std::vector<std::string> words;
        std::vector<std::size_t> changed;  // list indexes: English 5, Japanese 6
    };
    const Case cases[] = {
        {{"FileVersion", "2.0.0.1"}, {5, 6}},
        {{"FileVersion", "2.0.0.1", "--first-only"}, {5}},
        {{"FileVersion", "2.0.0.1", "--index", "6"}, {6}},
        {{"FileVersion", "2.0.0.1", "--table", "041104b0"}, {6}},
    };
    for (const Case& c : cases) {
        const std::string file = Copy(Fixture("languages.dll"));
        std::vector<std::string> arguments{file};
        arguments.insert(arguments.end(), c.words.begin(), c.words.end());
        std::ostringstream out;
        ASSERT_EQ(RunSetVersion(arguments, out), 0);
        TResourceModule module;
        module.SetFileName(file);
        std::string said;
        for (std::size_t index : {5u, 6u}) {
            auto& version = dynamic_cast<TVersionInfoResource&>(module.ResourceAt(index));
            ASSERT_EQ(version.LanguageId(), index == 5 ? 0x0409 : 0x0411);
            const bool changed = std::ranges::find(c.changed, index) != c.changed.end();
            VersionBlock root = TreeAt(module, index);
            const VersionNumbers expected = changed ? VersionNumbers{2, 0, 0, 1} : VersionNumbers{1, 0, 0, 0};
            EXPECT_EQ(FixedRecord(root).FileVersion(), expected) << c.words.back() << " " << index;
            const Pairs strings = StringsOf(*StringTables(root).at(0));
            EXPECT_EQ(strings.at(1),
                      (std::pair<std::string, std::string>{"FileVersion", changed ? "2.0.0.1" : "1.0.0.0"}));
            EXPECT_EQ(strings.at(0).second, index == 5 ? "Example" : WideToNarrow(u"\u682A\u5F0F\u4F1A\u793E"));
            if (changed) said += file + ": changed VERSION 1 (language " + std::to_string(version.LanguageId()) + ")\n";
        }
        EXPECT_EQ(out.str(), said);
    }
    // A table no version resource has is refused, naming each one's tables.
    TResourceModule module;
    module.SetFileName(Fixture("languages.dll").string());
    try {
        ApplyVersionEdits(module, Edits({"--table", "040704B0", "FileVersion", "2.0"}));
        ADD_FAILURE() << "a table nobody has";
    } catch (const Error& error) {
        EXPECT_NE(error.Message().find("version resource 5 (name 1, language 1033) has no string table 040704B0 "
                                       "(its tables: 040904B0); version resource 6 (name 1, language 1041) has no "
                                       "string table 040704B0 (its tables: 041104B0)"),
                  std::string::npos)
            << error.Message();
    }
}

TEST_F(VersionEditTest, EveryStringTableOrAChosenOne) {
    const Pairs english = {{"CompanyName", "Example"},
                           {"FileDescription", "Fixture"},
                           {"FileVersion", "1.2.3.4"},
                           {"ProductVersion", "1.2"}};
    const Pairs german = {{"CompanyName", "Beispiel"}, {"FileDescription", "Testmodul"}, {"FileVersion", "1.2.3.4"}};
    auto with = [](Pairs pairs, const std::string& key, const std::string& value) {
        for (auto& pair : pairs) {
            if (pair.first == key) {
                pair.second = value;
                return pairs;
            }
        }
        pairs.emplace_back(key, value);
        return pairs;
    };
    struct Case {
        std::vector<std::string> words;
        Pairs english, german;
    };
    const Case cases[] = {
        {{"ProductVersion", "2.0"}, with(english, "ProductVersion", "2.0"), with(german, "ProductVersion", "2.0")},
        {{"--table", "all", "CompanyName", "X"}, with(english, "CompanyName", "X"), with(german, "CompanyName", "X")},
        {{"--table", "040704b0", "CompanyName", "X"}, english, with(german, "CompanyName", "X")},
    };
    for (const Case& c : cases) {
        const std::string file = Copy(Fixture("multi.dll"));
        {
            TResourceModule module;
            module.SetFileName(file);
            ApplyVersionEdits(module, Edits(c.words));
            module.SaveResources();
        }
        TResourceModule module;
        module.SetFileName(file);
        VersionBlock root = TreeAt(module, 1);
        const auto tables = StringTables(root);
        ASSERT_EQ(tables.size(), 2u);
        EXPECT_EQ(StringsOf(*tables[0]), c.english) << c.words[1];
        EXPECT_EQ(StringsOf(*tables[1]), c.german) << c.words[1];
        EXPECT_EQ(TranslationValues(root), (std::vector<std::uint32_t>{0x04B00409, 0x04B00407}));
    }
}

TEST_F(VersionEditTest, AModuleWithoutVersionResourceGetsOne) {
    const std::string file = Copy(Fixture("noversion.dll"));
    {
        TResourceModule module;
        module.SetFileName(file);
        ASSERT_EQ(module.ResourceCount(), 2u);
        const VersionEditOutcome outcome =
            ApplyVersionEdits(module, Edits({"FileVersion", "1.2.3.4", "ProductName", "Stamped"}));
        EXPECT_TRUE(outcome.created);
        EXPECT_EQ(outcome.changedIndexes, std::vector<std::size_t>{2});
        EXPECT_EQ(VersionEditReport(outcome), std::vector<std::string>{"added VERSION 1 (language 1033)"});
        module.SaveResources();
    }
    TResourceModule module;
    module.SetFileName(file);
    ASSERT_EQ(module.ResourceCount(), 3u);
    const TResource& added = module.ResourceAt(2);
    EXPECT_EQ(added.ResourceType(), TResourceId(std::uint16_t{16}));
    EXPECT_EQ(added.LanguageId(), 0x0409);
    VersionBlock root = TreeAt(module, 2);
    const auto tables = StringTables(root);
    ASSERT_EQ(tables.size(), 1u);
    EXPECT_EQ(tables[0]->key, u"040904B0");
    EXPECT_EQ(StringsOf(*tables[0]), (Pairs{{"FileVersion", "1.2.3.4"}, {"ProductName", "Stamped"}}));
    EXPECT_EQ(TranslationValues(root), std::vector<std::uint32_t>{0x04B00409});
    FixedRecord record(root);
    EXPECT_EQ(record.FileVersion(), (VersionNumbers{1, 2, 3, 4}));
    EXPECT_EQ(record.ProductVersion(), (VersionNumbers{0, 0, 0, 0}));
    EXPECT_EQ(record.Field(FixedRecord::kFileType), 2u);  // a DLL
    // The engine reads the new resource as its own kind and finds the same strings.
    auto& version = dynamic_cast<TVersionInfoResource&>(module.ResourceAt(2));
    EXPECT_EQ(version.KeyCount(), 2);
    EXPECT_EQ(version.TableLanguage(), 0x0409);
    EXPECT_EQ(version.TableCodePage(), 1200);
}

TEST_F(VersionEditTest, RefusalsNameTheResourceAndChangeNothing) {
    struct Case {
        const char* fixture;
        std::vector<std::string> words;
        const char* reason;
    };
    const Case cases[] = {
        {"multi.dll", {"--index", "0", "CompanyName", "X"}, "resource 0 is no version resource"},
        {"multi.dll", {"--index", "7", "CompanyName", "X"}, "there is no resource 7"},
        {"multi.dll",
         {"--table", "041104B0", "CompanyName", "X"},
         "version resource 1 (name 1, language 1033) has no string table 041104B0"},
        {"multi.dll", {"Comments", std::string(40000, 'x')}, "65535"},
    };
    for (const Case& c : cases) {
        TResourceModule module;
        module.SetFileName(Fixture(c.fixture).string());
        const auto before = AllBytes(module);
        try {
            ApplyVersionEdits(module, Edits(c.words));
            ADD_FAILURE() << "accepted: " << c.reason;
        } catch (const Error& error) {
            EXPECT_NE(std::string(error.what()).find(c.reason), std::string::npos) << error.what();
        }
        EXPECT_EQ(AllBytes(module), before) << c.reason;
        EXPECT_EQ(module.ResourceCount(), before.size());
    }
}

TEST_F(VersionEditTest, ValuesAsTheyAreChangeNothing) {
    TResourceModule module;
    module.SetFileName(Fixture("multi.dll").string());
    const auto before = AllBytes(module);
    const VersionEditOutcome outcome =
        ApplyVersionEdits(module, Edits({"FileVersion", "1.2.3.4", "CompanyName", "Example", "--table", "040904B0"}));
    EXPECT_FALSE(outcome.changed);
    EXPECT_EQ(AllBytes(module), before);
}

TEST(VersionEditParse, RefusesWordsThatFormNoEdit) {
    const std::vector<std::vector<std::string>> refused = {
        {},
        {"CompanyName"},
        {"", "value"},
        {"--numbers-only", "CompanyName", "1.2"},
        {"--numbers-only", "FileVersion", "1.2.3.4.5"},
        {"FileVersion", "v2.1"},
        {"Comments", ""},
        {"--index", "1", "--first-only", "A", "B"},
        {"--string-only", "--numbers-only", "FileVersion", "1"},
        {"--table", "0409", "A", "B"},
        {"--index", "x", "A", "B"},
        {"--index"},
        {"--bogus", "A", "B"},
    };
    for (const auto& words : refused) {
        EXPECT_THROW(ParseVersionEdits(words), UsageError) << (words.empty() ? "(none)" : words[0]);
    }
    const VersionEdits edits = ParseVersionEdits(std::vector<std::string>{"--", "--key", "--value"});
    ASSERT_EQ(edits.values.size(), 1u);
    EXPECT_EQ(edits.values[0].key, "--key");
}

TEST(DottedVersion, OneToFourNumbers) {
    const std::pair<const char*, std::optional<VersionNumbers>> cases[] = {
        {"7", VersionNumbers{7, 0, 0, 0}},
        {"1.2.3.4", VersionNumbers{1, 2, 3, 4}},
        {"65535.65535.65535.65535", VersionNumbers{65535, 65535, 65535, 65535}},
        {"", std::nullopt},
        {"1.", std::nullopt},
        {".1", std::nullopt},
        {"1..2", std::nullopt},
        {"1.2.3.4.5", std::nullopt},
        {"65536", std::nullopt},
        {"1.2 beta", std::nullopt},
        {"-1", std::nullopt},
        {"+1", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(ParseDottedVersion(text), expected) << text;
}

TEST(VersionTree, RefusesBytesThatLeadOutsideTheirBlocks) {
    // A block: wLength, wValueLength, wType, the key "A" and its null, two bytes of padding.
    const std::vector<std::vector<std::uint8_t>> refused = {
        {},
        {0x40, 0, 0, 0, 0, 0, 'A', 0, 0, 0, 0, 0},  // root longer than the bytes
        {0x0A, 0, 0, 0, 0, 0, 'A', 0, 'B', 0},      // key without its null
        {0x18, 0, 0, 0, 0, 0, 'A', 0, 0, 0, 0, 0,
         0x40, 0, 0, 0, 0, 0, 'B', 0, 0, 0, 0, 0},  // child longer than its parent
    };
    for (const auto& bytes : refused) EXPECT_THROW(DecodeVersionTree(bytes), FormatError) << bytes.size();
    // Blocks nested deeper than any version resource: each one holds the next.
    std::vector<std::uint8_t> deep;
    for (int level = 0; level < 40; ++level) deep.insert(deep.end(), {0, 0, 0, 0, 0, 0, 'A', 0, 0, 0, 0, 0});
    for (std::size_t level = 0; level < 40; ++level)
        deep[level * 12] = static_cast<std::uint8_t>(deep.size() - level * 12);
    EXPECT_THROW(DecodeVersionTree(deep), FormatError);
}

}  // namespace
}  // namespace kestrand::restool
