// TVersionInfoResource: the lazy decode, the pairs, SetKeyValue with its undo records, the
// encoder on resources compiled by windres, and the editor's way of working on a module.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "ByteWriter.h"
#include "Errors.h"
#include "ResourceMessages.h"
#include "ResourceModule.h"
#include "ResourceVersion.h"
#include "VersionTestSupport.h"
#include "VersionBytes.h"

namespace kestrand {
namespace {

using namespace kestrand::test;

std::filesystem::path Fixture(const std::string& name) {
    return std::filesystem::path(KESTRAND_VERSION_FIXTURES) / name;
}

std::vector<std::uint8_t> DataOf(const TResource& resource) {
    auto bytes = resource.Data()->Bytes();
    return {bytes.begin(), bytes.end()};
}

std::vector<TVersionInfoResource*> VersionResources(const TResourceModule& module) {
    std::vector<TVersionInfoResource*> found;
    for (std::size_t i = 0; i < module.ResourceCount(); ++i) {
        if (auto* version = dynamic_cast<TVersionInfoResource*>(&module.ResourceAt(i))) found.push_back(version);
    }
    return found;
}

// What our encoder writes for bytes from windres: the same, except that windres puts wType 1 on
// the StringFileInfo, the string table and the VarFileInfo, and keeps the table key's case.
std::vector<std::uint8_t> AsOurEncoderWrites(std::vector<std::uint8_t> bytes) {
    ByteWriter(bytes).U16At(92 + 4, 0);
    ByteWriter(bytes).U16At(128 + 4, 0);
    for (std::size_t i = 128 + 6; i < 128 + 6 + 16; i += 2) {
        if (bytes[i] >= 'a' && bytes[i] <= 'f') bytes[i] = static_cast<std::uint8_t>(bytes[i] - 'a' + 'A');
    }
    std::size_t varFileInfo = (92 + Read16(bytes, 92) + 3) / 4 * 4;
    ByteWriter(bytes).U16At(varFileInfo + 4, 0);
    return bytes;
}

TEST(VersionResource, WindresResourcesEncodeByteForByte) {
    TResourceModule module;
    module.SetFileName(Fixture("version.res").string());
    auto versions = VersionResources(module);
    ASSERT_EQ(versions.size(), 2u);

    auto& first = *versions[0];
    EXPECT_EQ(first.TypeText(), "Version");
    ASSERT_EQ(first.KeyCount(), 15);
    EXPECT_EQ(first.KeyValue(0).Value(), "Fixture plug-in");
    EXPECT_EQ(first.KeyValue(1).Value(), "www.example.org");
    EXPECT_EQ(first.KeyValue(3).Key(), "FileExtents");
    EXPECT_EQ(first.KeyValue(8).Value(), "application/zip|application/x-rar-compressed|");
    EXPECT_EQ(first.KeyValue(14).Key(), "SpecialBuild");
    EXPECT_EQ(first.KeyValue(14).Value(), "");
    EXPECT_EQ(first.TranslationValues(), (std::vector<std::uint32_t>{0x04E40409}));

    auto& second = *versions[1];
    ASSERT_EQ(second.KeyCount(), 2);
    EXPECT_EQ(second.TableLanguage(), 0x0407);
    EXPECT_EQ(second.TableCodePage(), 1200);
    EXPECT_EQ(second.TranslationValues(), (std::vector<std::uint32_t>{0x04B00407, 0x04E40409}));

    for (TVersionInfoResource* version : versions) {
        auto original = DataOf(*version);
        TMemoryStream encoded;
        version->Export(encoded);
        EXPECT_EQ(encoded.Position(), encoded.Size());
        std::vector<std::uint8_t> bytes(encoded.Bytes().begin(), encoded.Bytes().end());
        EXPECT_EQ(bytes, AsOurEncoderWrites(original));

        // Encoding what the encoder wrote gives the same bytes.
        version->RebuildData();
        EXPECT_EQ(DataOf(*version), bytes);
        TMemoryStream again;
        version->Export(again);
        EXPECT_TRUE(std::ranges::equal(again.Bytes(), bytes));
    }
}

std::vector<std::uint8_t> SmallResource() {
    return Bytes(Root({
        StringFileInfo({Table(u"040904E4", {String(u"Comments", u"one"), String(u"MIMEType", u"a/b|"),
                                            String(u"Twice", u"first"), String(u"Twice", u"second")})}),
        VarFileInfo({Var({0x04E40409})}),
    }));
}

TEST(VersionResource, DecodesLazilyAndAgainAfterChanged) {
    TVersionInfoResource version(nullptr, TResourceId(1), SmallResource());
    EXPECT_EQ(version.FixedInfo(), nullptr);
    EXPECT_EQ(version.KeyCount(), 4);
    ASSERT_NE(version.FixedInfo(), nullptr);
    EXPECT_EQ(*version.FixedInfo(), SampleFixedInfo());

    // Bytes replaced behind its back stay unseen until Changed.
    version.Data()->Assign(Bytes(Root({StringFileInfo({Table(u"040904E4", {String(u"Other", u"x")})})})));
    EXPECT_EQ(version.KeyValue(0).Key(), "Comments");
    version.Changed();
    EXPECT_EQ(version.FixedInfo(), nullptr);
    EXPECT_EQ(version.KeyCount(), 1);
    EXPECT_EQ(version.KeyValue(0).Key(), "Other");
}

TEST(VersionResource, WithoutAFixedRecordThePairsAreDecodedOnceToo) {
    // No fixed-information record: decoding succeeds, only Export refuses.
    TVersionInfoResource version(nullptr, TResourceId(1),
                                 Bytes(Root({StringFileInfo({Table(u"040904E4", {String(u"K", u"v")})})}, false)));
    TVersionStringValue& pair = version.KeyValue(0);
    EXPECT_EQ(version.KeyCount(), 1);
    EXPECT_EQ(version.IndexOfKey("k"), 0);
    EXPECT_EQ(&version.KeyValue(0), &pair);
    EXPECT_EQ(pair.Value(), "v");  // a decode in between would have freed it
    EXPECT_EQ(version.FixedInfo(), nullptr);
}

TEST(VersionResource, ADecodeKeepsNothingOfTheBytesBefore) {
    TVersionInfoResource version(
        nullptr, TResourceId(1),
        Bytes(Root({StringFileInfo({Table(u"040704B0", {String(u"K", u"v")})}), VarFileInfo({Var({0x04B00407})})})));
    version.SetLanguageId(0x0409);
    EXPECT_EQ(version.TableLanguage(), 0x0409);  // nothing decoded yet
    EXPECT_EQ(version.KeyCount(), 1);
    EXPECT_EQ(version.TableLanguage(), 0x0407);
    EXPECT_EQ(version.TableCodePage(), 1200);

    version.Data()->Assign(Bytes(Root({})));
    version.Changed();
    EXPECT_EQ(version.KeyCount(), 0);
    EXPECT_TRUE(version.TranslationValues().empty());
    EXPECT_EQ(version.TableLanguage(), 0x0409);
    EXPECT_EQ(version.TableCodePage(), 1252);
}

TEST(VersionResource, IndexOfKeyFoldsOnlyAsciiLetters) {
    TVersionInfoResource version(nullptr, TResourceId(1), SmallResource());
    EXPECT_EQ(version.IndexOfKey("mimetype"), 1);
    EXPECT_EQ(version.IndexOfKey("MIMETYPE"), 1);
    EXPECT_EQ(version.IndexOfKey("twice"), 2);  // the first of two
    EXPECT_EQ(version.IndexOfKey("MIMEType "), -1);
    EXPECT_EQ(version.IndexOfKey("MIME"), -1);
    EXPECT_EQ(version.IndexOfKey(""), -1);
    EXPECT_THROW(version.KeyValue(4), Error);
    EXPECT_THROW(version.KeyValue(-1), Error);
}

struct ChangeCounter {
    TResourceModule module;
    int changes = 0;
    ChangeCounter() {
        module.SetOnChangeResource([this](TResourceModule&, TResource&) { ++changes; });
    }
};

TEST(VersionResource, SetKeyValueChangesAddsAndRecordsUndo) {
    ChangeCounter events;
    TVersionInfoResource version(&events.module, TResourceId(1), SmallResource());
    auto original = DataOf(version);

    // Another letter case finds the pair; the key is stored as the caller wrote it.
    EXPECT_EQ(version.SetKeyValue("mimetype", "x/y|"), 1);
    EXPECT_TRUE(version.CanUndo());
    EXPECT_EQ(events.changes, 1);
    EXPECT_EQ(version.KeyValue(1).Key(), "mimetype");
    EXPECT_EQ(version.KeyValue(1).Value(), "x/y|");

    // A new key goes last, at the old count.
    EXPECT_EQ(version.SetKeyValue("FileExtents", "zip|"), 4);
    EXPECT_EQ(version.KeyCount(), 5);
    EXPECT_EQ(version.KeyValue(4).Key(), "FileExtents");
    EXPECT_EQ(version.TranslationValues(), (std::vector<std::uint32_t>{0x04E40409}));

    version.Undo();
    EXPECT_EQ(version.KeyCount(), 4);
    EXPECT_EQ(version.KeyValue(1).Value(), "x/y|");
    version.Undo();
    EXPECT_EQ(DataOf(version), original);
    EXPECT_EQ(version.KeyValue(1).Key(), "MIMEType");
    EXPECT_TRUE(version.CanRedo());
    version.Redo();
    EXPECT_EQ(version.KeyValue(1).Value(), "x/y|");
}

TEST(VersionResource, SetKeyValueRewritesDataEvenWithoutAChange) {
    // Bytes the encoder would write differently (wType 1 on the containers, an empty value
    // without bytes), so a rewrite shows.
    auto bytes = Bytes(Root({StringFileInfo({Table(u"040904e4", {String(u"K", u"v"), EmptyString(u"E")}, 1)}, 1)}));
    for (const char* key : {"K", ""}) {
        ChangeCounter events;
        TVersionInfoResource version(&events.module, TResourceId(1), bytes);
        int expected = *key ? 0 : -1;
        EXPECT_EQ(version.SetKeyValue(key, "v"), expected) << key;
        EXPECT_FALSE(version.CanUndo());
        EXPECT_EQ(events.changes, 1);
        EXPECT_NE(DataOf(version), bytes);
        EXPECT_EQ(PairsOf(version), (std::vector<std::pair<std::string, std::string>>{{"K", "v"}, {"E", ""}}));
        EXPECT_EQ(version.TableCodePage(), 1252);
    }
}

TEST(VersionResource, TableKeyDefaultsToTheResourceLanguage) {
    TVersionInfoResource version(nullptr, TResourceId(1), Bytes(Root({VarFileInfo({Var({1})})})));
    version.SetLanguageId(0x0407);
    version.SetKeyValue("Comments", "new");
    EXPECT_EQ(version.KeyCount(), 1);
    EXPECT_EQ(version.TableLanguage(), 0x0407);
    EXPECT_EQ(version.TableCodePage(), 1252);
    auto key = Utf16Value(u"040704E4");
    EXPECT_TRUE(std::equal(key.begin(), key.end(), version.Data()->Bytes().begin() + 128 + 6));
}

TEST(VersionResource, RefusedWritesLeaveDataUnchanged) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::string key, value;
        const char* message;
    };
    const Case cases[] = {
        {"no fixed record", Bytes(Root({StringFileInfo({Table(u"040904E4", {String(u"K", u"v")})})}, false)), "K", "w",
         "Invalid version resource"},
        {"two string tables",
         Bytes(Root(
             {StringFileInfo({Table(u"040904E4", {String(u"K", u"v")}), Table(u"040704E4", {String(u"K", u"w")})})})),
         "K", "x", "2 string tables"},
        {"unknown root child", Bytes(Root({MakeBlock(u"Extra", 0), VarFileInfo({Var({1})})})), "K", "x", "\"Extra\""},
        {"too long", SmallResource(), "Comments", std::string(40000, 'x'), "65535"},
        // A lone surrogate has no narrow form in any build: another pair's change is refused.
        {"a value the narrow text cannot hold",
         Bytes(Root({StringFileInfo({Table(u"040904E4", {String(u"K", u"a\xD800"), String(u"L", u"v")})})})), "L", "w",
         "the value of \"K\""},
        {"a key the narrow text cannot hold",
         Bytes(Root({StringFileInfo({Table(u"040904E4", {String(u"K\xDC00", u"v"), String(u"L", u"v")})})})), "L", "w",
         "the key \"K"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TVersionInfoResource version(nullptr, TResourceId(1), c.bytes);
        auto before = PairsOf(version);
        try {
            version.SetKeyValue(c.key, c.value);
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
        EXPECT_EQ(DataOf(version), c.bytes);
        EXPECT_TRUE(version.CanUndo());
        // The view follows Data again: the refused change is gone.
        EXPECT_EQ(PairsOf(version), before);
    }
}

TEST(VersionResource, WrongSignatureNeverDecodes) {
    auto bytes = SmallResource();
    bytes[43] = 0;
    TVersionInfoResource version(nullptr, TResourceId(1), bytes);
    for (int attempt = 0; attempt < 2; ++attempt) {
        try {
            version.KeyCount();
            ADD_FAILURE();
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), "Invalid version info resource");
        }
        EXPECT_EQ(version.FixedInfo(), nullptr);
        EXPECT_TRUE(version.TranslationValues().empty());
    }
}

TEST(VersionResource, EditorWorksOnTheListedResourcesSharedData) {
    ScratchFolder folder;
    auto path = folder.Path() / "plugin.dll";
    std::filesystem::copy_file(Fixture("version.dll"), path, std::filesystem::copy_options::overwrite_existing);

    std::vector<std::vector<std::uint8_t>> before;
    {
        TResourceModule module;
        module.SetFileName(path.string());
        ASSERT_GE(module.ResourceCount(), 26u);
        for (std::size_t i = 0; i < module.ResourceCount(); ++i) before.push_back(DataOf(module.ResourceAt(i)));

        TResource& listed = module.ResourceAt(25);
        auto version = TVersionInfoResource::CreateNew(&module, listed.ResourceName());
        EXPECT_EQ(version->Data()->Size(), 0u);
        version->SetData(listed.Data());
        EXPECT_EQ(version->KeyValue(0).Key(), "Comments");
        EXPECT_EQ(version->KeyValue(1).Value(), "www.example.org");
        EXPECT_EQ(version->KeyValue(3).Value(), "zip|rar|");
        EXPECT_EQ(version->KeyValue(8).Value(), "application/zip|application/x-rar-compressed|");
        version->SetKeyValue("FileExtents", "zip|");
        version->SetKeyValue("MIMEType", "application/zip|");
        version->Changed();
        EXPECT_EQ(module.ResourceCount(), before.size());  // the version object never joined the list
        module.SaveResources();
    }

    TResourceModule reopened;
    reopened.SetFileName(path.string());
    ASSERT_EQ(reopened.ResourceCount(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i) {
        if (i == 25) continue;
        EXPECT_EQ(DataOf(reopened.ResourceAt(i)), before[i]) << i;
    }
    auto* version = dynamic_cast<TVersionInfoResource*>(&reopened.ResourceAt(25));
    ASSERT_NE(version, nullptr);
    EXPECT_EQ(version->KeyCount(), 15);
    EXPECT_EQ(version->KeyValue(3).Value(), "zip|");
    EXPECT_EQ(version->KeyValue(8).Value(), "application/zip|");
    EXPECT_EQ(version->KeyValue(0).Value(), "Fixture plug-in");
}

bool HoldsUtf16(const TResource& resource, std::u16string_view text) {
    auto bytes = resource.Data()->Bytes();
    const auto* units = reinterpret_cast<const std::uint8_t*>(text.data());
    return std::search(bytes.begin(), bytes.end(), units, units + text.size() * 2) != bytes.end();
}

// Modules from UTF-8 scripts. Under Wine (code page 1252) the Japanese texts cannot be held:
// changing Comments or the string table is refused, naming what cannot be held, and Data keeps
// its bytes; a new company name clears the mark. Natively (UTF-8) they are held. "Café Müller"
// is held in both builds and comes back unchanged after a save.
TEST(VersionResource, TextsTheCodePageCannotHoldAreNeverWrittenBackChanged) {
#ifdef _WIN32
    constexpr bool kJapaneseHeld = false;
#else
    constexpr bool kJapaneseHeld = true;
#endif
    struct Case {
        const char* fixture;
        std::u16string company;
        bool held;
    };
    const Case cases[] = {{"japanese.dll", u"\u682A\u5F0F\u4F1A\u793E\u30C6\u30B9\u30C8", kJapaneseHeld},
                          {"cafe.dll", u"Caf\u00E9 M\u00FCller", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        ScratchFolder folder;
        const auto path = folder.Path() / c.fixture;
        std::filesystem::copy_file(Fixture(c.fixture), path);
        {
            TResourceModule module;
            module.SetFileName(path.string());
            auto versions = VersionResources(module);
            ASSERT_EQ(versions.size(), 1u);
            TVersionInfoResource& version = *versions[0];
            if (!c.held) {
                const auto before = DataOf(version);
                try {
                    version.SetKeyValue("Comments", "changed");
                    ADD_FAILURE() << "re-encoded a text the code page cannot hold";
                } catch (const Error& e) {
                    EXPECT_NE(e.Message().find("the value of \"CompanyName\""), std::string::npos) << e.Message();
                }
                EXPECT_EQ(DataOf(version), before);
                for (std::size_t i = 0; i < module.ResourceCount(); ++i) {
                    auto* strings = dynamic_cast<TStringsResource*>(&module.ResourceAt(i));
                    if (strings == nullptr) continue;
                    TStringList lines;
                    strings->GetLines(lines);
                    const auto stringsBefore = DataOf(*strings);
                    EXPECT_THROW(strings->SetLines(lines), Error);
                    EXPECT_EQ(DataOf(*strings), stringsBefore);
                }
                version.SetKeyValue("CompanyName", "Example Ltd");
            }
            version.SetKeyValue("Comments", "changed");
            module.SaveResources();
        }
        TResourceModule reopened;
        reopened.SetFileName(path.string());
        TVersionInfoResource& version = *VersionResources(reopened).at(0);
        EXPECT_EQ(version.KeyValue(1).Value(), "changed");
        if (c.held) {
            EXPECT_TRUE(HoldsUtf16(version, c.company));
        } else {
            EXPECT_EQ(version.KeyValue(0).Value(), "Example Ltd");
        }
    }
}

}  // namespace
}  // namespace kestrand
