// restool's changes to an open module: icons, manifests, raw resources and the one-save edit.
// The fixture DLL carries two icon groups that share an image; each test works on a copy.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ByteWriter.h"
#include "Commands.h"
#include "Errors.h"
#include "IconCodec.h"
#include "IconEdit.h"
#include "ManifestEdit.h"
#include "OwnedHandles.h"
#include "RawResourceEdit.h"
#include "ResourceArguments.h"
#include "ResourceVersion.h"
#include "VersionTree.h"
#include "ScratchFolder.h"
#include "StringEdit.h"
#include "WholeFile.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace kestrand::restool {
namespace {

std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

void WriteFile(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A square 32-bit icon image as .ico files hold it: BITMAPINFOHEADER (height doubled for the
// mask), the colour pixels filled with `shade`, an all-visible mask.
std::vector<std::uint8_t> IconImage(std::uint8_t size, std::uint8_t shade) {
    std::vector<std::uint8_t> image;
    ByteAppender out(image);
    out.U32(40);
    out.U32(size);
    out.U32(2u * size);
    out.U16(1);
    out.U16(32);
    out.Zeros(6 * 4);
    for (int i = 0; i < size * size; ++i) image.insert(image.end(), {shade, shade, shade, 0xFF});
    image.insert(image.end(), static_cast<std::size_t>(size) * ((size + 31) / 32 * 4), 0);
    return image;
}

// A .ico file of the given images; planes and bit count are left 0 when `bareEntries`, as
// some icon editors write them.
std::vector<std::uint8_t> IcoFile(const std::vector<std::vector<std::uint8_t>>& images, bool bareEntries = false) {
    std::vector<std::uint8_t> file{0, 0, 1, 0, static_cast<std::uint8_t>(images.size()), 0};
    std::size_t offset = 6 + 16 * images.size();
    for (const auto& image : images) {
        std::uint8_t size = image[4];
        std::uint32_t length = static_cast<std::uint32_t>(image.size());
        file.insert(file.end(), {size, size, 0, 0, static_cast<std::uint8_t>(bareEntries ? 0 : 1), 0,
                                 static_cast<std::uint8_t>(bareEntries ? 0 : 32), 0});
        ByteAppender out(file);
        out.U32(length);
        out.U32(static_cast<std::uint32_t>(offset));
        offset += image.size();
    }
    for (const auto& image : images) file.insert(file.end(), image.begin(), image.end());
    return file;
}

std::vector<std::uint8_t> ResourceBytesOf(const TResourceModule& module, std::uint16_t type, const TResourceId& name) {
    std::vector<TResource*> found = FindResources(module, type, name);
    if (found.size() != 1) return {};
    return found.front()->Data()->Vector();
}

std::vector<std::uint16_t> GroupIds(const TResourceModule& module, std::uint16_t group) {
    std::vector<std::uint16_t> ids;
    for (const GroupIconEntry& entry : DecodeGroupIcon(ResourceBytesOf(module, kGroupIconType, group))) {
        ids.push_back(entry.id);
    }
    return ids;
}

bool HasIconImage(const TResourceModule& module, const std::vector<std::uint8_t>& bytes) {
    for (std::size_t i = 0; i < module.ResourceCount(); ++i) {
        const TResource& resource = module.ResourceAt(i);
        if (resource.ResourceType() == TResourceId(kIconType) && resource.Data()->Vector() == bytes) return true;
    }
    return false;
}

class ResourceEdit : public ::testing::Test {
protected:
    void SetUp() override {
        copy_ = (folder_.Path() / "icons.dll").string();
        std::filesystem::copy_file(KESTRAND_RESTOOL_FIXTURES "/icons.dll", copy_);
    }
    // The copy as a freshly opened module.
    std::unique_ptr<TResourceModule> Open() const {
        auto module = std::make_unique<TResourceModule>();
        module->SetFileName(copy_);
        return module;
    }

    test::ScratchFolder folder_{"restool"};
    std::string copy_;
};

TEST(IconCodec, ReadsAnIcoFileAndFillsWhatItLeavesOut) {
    auto small = IconImage(16, 0x20);
    auto large = IconImage(32, 0x40);
    auto file = IcoFile({small, large}, true);
    std::vector<IcoImage> images = ReadIcoFile(file);
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[1].entry.width, 32);
    EXPECT_EQ(images[1].entry.planes, 1);
    EXPECT_EQ(images[1].entry.bitCount, 32);
    EXPECT_EQ(images[1].entry.bytesInRes, large.size());
    EXPECT_TRUE(std::ranges::equal(images[0].bytes, small));

    std::vector<GroupIconEntry> entries{{images[0].entry, 7}, {images[1].entry, 9}};
    EXPECT_EQ(DecodeGroupIcon(EncodeGroupIcon(entries)), entries);
}

TEST(IconCodec, RefusesWhatIsNoIcon) {
    const auto good = IcoFile({IconImage(16, 1)});
    // The first entry's fields: planes at 10, size at 14, offset at 18.
    auto with = [&](std::size_t at, std::vector<std::uint8_t> values) {
        auto copy = good;
        std::copy(values.begin(), values.end(), copy.begin() + static_cast<std::ptrdiff_t>(at));
        return copy;
    };
    const std::vector<std::pair<const char*, std::vector<std::uint8_t>>> cases{
        {"empty file", {}},
        {"a cursor file", with(2, {2})},
        {"reserved field set", with(0, {1})},
        {"no images", with(4, {0})},
        {"directory cut short", {good.begin(), good.begin() + 12}},
        {"image one byte past the end", {good.begin(), good.end() - 1}},
        {"empty image", with(14, {0, 0, 0, 0})},
        {"offset far past the end", with(18, {0xFF, 0xFF, 0xFF, 0xFF})},
        {"size far past the end", with(14, {0xFF, 0xFF, 0xFF, 0xFF})},
    };
    for (const auto& [what, bytes] : cases) EXPECT_THROW(ReadIcoFile(bytes), FormatError) << what;
    // A picture under an .ico name is named for what it is.
    const std::pair<const char*, std::vector<std::uint8_t>> pictures[] = {
        {"a PNG image", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13, 'I', 'H', 'D', 'R'}},
        {"a BMP image", {'B', 'M', 0x36, 0, 0, 0}},
    };
    for (const auto& [what, bytes] : pictures) {
        try {
            ReadIcoFile(bytes);
            ADD_FAILURE() << what;
        } catch (const FormatError& error) {
            EXPECT_NE(error.Message().find(std::string("Not an icon file but ") + what), std::string::npos)
                << error.Message();
        }
    }
    EXPECT_THROW(DecodeGroupIcon(std::vector<std::uint8_t>{0, 0, 1, 0, 1, 0, 16, 16}), FormatError);
}

TEST_F(ResourceEdit, IconKeepsTheImageAnotherGroupShares) {
    const auto shared = ResourceBytesOf(*Open(), kIconType, 2);
    const auto groupTwo = ResourceBytesOf(*Open(), kGroupIconType, 2);
    auto ico = IcoFile({IconImage(16, 0x11), IconImage(32, 0x22)});
    {
        auto module = Open();
        EXPECT_TRUE(ApplyIcon(*module, ReadIcoFile(ico), {}));  // default: group 1, the first
        module->SaveResources();
    }
    auto module = Open();
    EXPECT_EQ(ResourceBytesOf(*module, kIconType, 2), shared);
    EXPECT_EQ(ResourceBytesOf(*module, kGroupIconType, 2), groupTwo);
    EXPECT_EQ(ResourceBytesOf(*module, kIconType, 3), Bytes("image three"));
    EXPECT_FALSE(HasIconImage(*module, Bytes("image one"))) << "image 1, used by no group now, stays";

    std::vector<std::uint16_t> ids = GroupIds(*module, 1);
    ASSERT_EQ(ids.size(), 2u);
    for (std::uint16_t id : ids) EXPECT_TRUE(id != 2 && id != 3) << id;
    EXPECT_EQ(ResourceBytesOf(*module, kIconType, ids[1]), IconImage(32, 0x22));
    EXPECT_EQ(FindResources(*module, kIconType, ids[0]).front()->LanguageId(), 1033);

    // The same icon again changes nothing.
    EXPECT_FALSE(ApplyIcon(*module, ReadIcoFile(ico), {}));

#ifdef _WIN32
    // Windows itself finds the new images through the group.
    const ModuleHandle loaded(LoadLibraryExA(copy_.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    ASSERT_TRUE(loaded.Valid());
    const IconHandle icon(static_cast<HICON>(LoadImageW(loaded.Get(), MAKEINTRESOURCEW(1), IMAGE_ICON, 32, 32, 0)));
    EXPECT_TRUE(icon.Valid());
    HRSRC group = FindResourceW(loaded.Get(), MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(14));
    ASSERT_NE(group, nullptr);
    auto* directory = static_cast<BYTE*>(LockResource(LoadResource(loaded.Get(), group)));
    EXPECT_EQ(LookupIconIdFromDirectoryEx(directory, TRUE, 32, 32, 0), ids[1]);
#endif
}

TEST_F(ResourceEdit, IconReplacesTheNamedGroupOrAddsIt) {
    auto ico = IcoFile({IconImage(48, 0x33)});
    auto module = Open();
    EXPECT_TRUE(ApplyIcon(*module, ReadIcoFile(ico), {TResourceId(2), std::nullopt}));
    // Image 3 was group 2's alone; image 2 is still group 1's.
    EXPECT_FALSE(HasIconImage(*module, Bytes("image three")));
    EXPECT_EQ(ResourceBytesOf(*module, kIconType, 2), Bytes("image two, shared"));
    EXPECT_EQ(GroupIds(*module, 1), (std::vector<std::uint16_t>{1, 2}));

    EXPECT_TRUE(ApplyIcon(*module, ReadIcoFile(ico), {TResourceId::FromNarrow("APP"), std::nullopt}));
    auto added = FindResources(*module, kGroupIconType, TResourceId::FromNarrow("APP"));
    ASSERT_EQ(added.size(), 1u);
    std::vector<GroupIconEntry> entries = DecodeGroupIcon(added.front()->Data()->Bytes());
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(GroupIds(*module, 2).size(), 1u);
    EXPECT_NE(entries[0].id, GroupIds(*module, 2)[0]) << "each group gets images of its own";

    // A group in no language the module has is a new group in that language.
    EXPECT_TRUE(ApplyIcon(*module, ReadIcoFile(ico), {TResourceId(1), std::uint16_t{1031}}));
    EXPECT_EQ(FindResources(*module, kGroupIconType, 1).size(), 2u);
    EXPECT_THROW(ApplyIcon(*module, ReadIcoFile(ico), {TResourceId(1), std::nullopt}), Error);
}

TEST_F(ResourceEdit, RawResourcesByTypeNameAndLanguage) {
    auto module = Open();
    ResourceKey notes{10, TResourceId::FromNarrow("NOTES"), std::nullopt};
    EXPECT_FALSE(PutResource(*module, notes, Bytes("plain notes")));
    EXPECT_TRUE(PutResource(*module, notes, Bytes("new notes")));
    EXPECT_EQ(ResourceBytesOf(*module, 10, notes.name), Bytes("new notes"));

    ResourceKey seven{10, 7, std::nullopt};
    try {
        PutResource(*module, seven, Bytes("x"));
        FAIL() << "two languages, none named";
    } catch (const Error& error) {
        EXPECT_NE(error.Message().find("icons.dll: RCDATA 7: exists in the languages 1031, 1033"), std::string::npos)
            << error.Message();
    }
    seven.language = 1031;
    EXPECT_EQ(FindOneResource(*module, seven).Data()->Vector(), Bytes("deutsch"));
    DeleteResource(*module, seven);
    EXPECT_THROW(DeleteResource(*module, seven), Error);
    EXPECT_THROW(PutResource(*module, seven, {}), Error) << "no bytes would remove the resource";

    ResourceKey added{TResourceId::FromNarrow("MYTYPE"), 300, std::nullopt};
    EXPECT_TRUE(PutResource(*module, added, Bytes("added")));
    module->SaveResources();

    auto reopened = Open();
    EXPECT_EQ(FindOneResource(*reopened, added).LanguageId(), kDefaultLanguage);
    EXPECT_EQ(FindOneResource(*reopened, added).Data()->Vector(), Bytes("added"));
    EXPECT_EQ(FindResources(*reopened, 10, 7).size(), 1u);
    EXPECT_EQ(ResourceBytesOf(*reopened, 10, notes.name), Bytes("new notes"));
}

// One string by its id, in every language that has its table, or in one; the table's other
// strings keep their bytes.
TEST(StringEdit, ReadsAndSetsOneStringInEveryLanguageOrOne) {
    test::ScratchFolder folder("restool-strings");
    const std::string copy = (folder.Path() / "languages.dll").string();
    std::filesystem::copy_file(KESTRAND_RESTOOL_FIXTURES "/languages.dll", copy);
    auto texts = [](const std::vector<StringInLanguage>& found) {
        std::vector<std::pair<std::uint16_t, std::u16string>> pairs;
        for (const auto& entry : found) pairs.emplace_back(entry.language, entry.text);
        return pairs;
    };
    using Texts = std::vector<std::pair<std::uint16_t, std::u16string>>;
    {
        TResourceModule module;
        module.SetFileName(copy);
        EXPECT_EQ(texts(ReadModuleString(module, 1, std::nullopt)), (Texts{{1033, u"one"}, {1041, u"\u4E00"}}));
        EXPECT_EQ(texts(ReadModuleString(module, 1, 1041)), (Texts{{1041, u"\u4E00"}}));
        EXPECT_EQ(texts(ReadModuleString(module, 17, std::nullopt)), (Texts{{1033, u"seventeen"}}));
        EXPECT_THROW(ReadModuleString(module, 3, std::nullopt), Error);
        EXPECT_THROW(ReadModuleString(module, 17, 1041), Error);

        struct Case {
            std::uint16_t id;
            std::u16string text;
            std::optional<std::uint16_t> language;
            std::vector<std::pair<std::uint16_t, bool>> changes;  // language, added
        };
        const Case cases[] = {
            {2, u"zwei", std::nullopt, {{1033, false}, {1041, false}}},  // every language with the table
            {2, u"zwei", std::nullopt, {}},                              // as it is already
            {1, u"\u4E8C", 1041, {{1041, false}}},
            {17, u"\u5341\u4E03", 1041, {{1041, true}}},   // the table is new in that language
            {40, u"forty", std::nullopt, {{1033, true}}},  // tables in two languages: the default one
            {17, u"", 1033, {{1033, false}}},              // removed
        };
        for (const Case& c : cases) {
            std::vector<std::pair<std::uint16_t, bool>> changes;
            for (const StringChange& change : SetModuleString(module, c.id, c.text, c.language)) {
                changes.emplace_back(change.language, change.added);
            }
            EXPECT_EQ(changes, c.changes) << c.id;
        }
        module.SaveResources();
    }
    TResourceModule module;
    module.SetFileName(copy);
    EXPECT_EQ(texts(ReadModuleString(module, 1, std::nullopt)), (Texts{{1033, u"one"}, {1041, u"\u4E8C"}}));
    EXPECT_EQ(texts(ReadModuleString(module, 2, std::nullopt)), (Texts{{1033, u"zwei"}, {1041, u"zwei"}}));
    EXPECT_EQ(texts(ReadModuleString(module, 17, std::nullopt)), (Texts{{1041, u"\u5341\u4E03"}}));
    EXPECT_EQ(texts(ReadModuleString(module, 40, std::nullopt)), (Texts{{1033, u"forty"}}));
    EXPECT_EQ(FindResources(module, kStringType, 3).size(), 1u) << "40 lives in table 3";

    // The command as a user runs it: one language<TAB>text line each; refusals of the command line.
    std::ostringstream out;
    EXPECT_EQ(RunString(std::vector<std::string>{copy, "2"}, out), 0);
    EXPECT_EQ(out.str(), "1033\tzwei\n1041\tzwei\n");
    const auto before = ReadWholeFile(copy);
    const std::vector<std::vector<std::string>> refused = {
        {copy, "65536", "x"},       {copy, "two", "x"},          {copy, "2", ""}, {copy},
        {copy, "2", "x", "--lang"}, {copy, "2", "x", "--bogus"},
    };
    for (const auto& words : refused) EXPECT_THROW(RunString(words, out), UsageError) << words.back();
    EXPECT_EQ(ReadWholeFile(copy), before);
    out.str("");
    EXPECT_EQ(RunString(std::vector<std::string>{copy, "2", "", "--allow-empty", "--lang", "1041"}, out), 0);
    EXPECT_EQ(out.str(), copy + ": changed string 2 (language 1041)\n");
}

// A save that would merge two resources whose names differ only in case (stored upper case, as
// the system stores names) is refused unless the command line accepts it.
TEST(SideChanges, ASaveThatMergesIsRefusedUnlessAccepted) {
    test::ScratchFolder folder("restool-merge");
    const std::string copy = (folder.Path() / "languages.dll").string();
    std::filesystem::copy_file(KESTRAND_RESTOOL_FIXTURES "/languages.dll", copy);
    // HELLX becomes "hello" beside HELLO, as a tool that keeps the case given would write it.
    std::vector<std::uint8_t> bytes = ReadWholeFile(copy);
    const std::u16string from = u"HELLX", to = u"hello";
    const std::span<const std::uint8_t> pattern(reinterpret_cast<const std::uint8_t*>(from.data()), 10);
    const auto found = std::ranges::search(bytes, pattern);
    ASSERT_FALSE(found.empty());
    std::ranges::copy(std::span(reinterpret_cast<const std::uint8_t*>(to.data()), 10), found.begin());
    WriteFile(copy, bytes);

    std::ostringstream out;
    try {
        RunResave(std::vector<std::string>{copy}, out);
        ADD_FAILURE() << "the merge was saved";
    } catch (const Error& error) {
        EXPECT_NE(error.Message().find("merged resources"), std::string::npos) << error.Message();
        EXPECT_NE(error.Message().find("--accept-side-changes"), std::string::npos) << error.Message();
    }
    EXPECT_THROW(RunSetVersion(std::vector<std::string>{copy, "FileVersion", "2.0"}, out), Error);
    EXPECT_EQ(ReadWholeFile(copy), bytes);

    WriteOptions accept;
    accept.acceptSideChanges = true;
    EXPECT_EQ(RunResave(std::vector<std::string>{copy}, out, accept), 0);
    TResourceModule module;
    module.SetFileName(copy);
    EXPECT_EQ(FindResources(module, kRCDataType, TResourceId::FromNarrow("HELLO")).size(), 1u);
    EXPECT_EQ(RunResave(std::vector<std::string>{copy}, out), 0) << "nothing else to merge";
}

TEST(ExecutionLevel, SetsOnlyTheLevelAndKeepsEveryOtherByte) {
    const std::string head =
        "<?xml version=\"1.0\"?>\n<!-- <requestedExecutionLevel level=\"x\"/> -->\n"
        "<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\" manifestVersion=\"1.0\">\n"
        "  <assemblyIdentity name=\"a.b\" version=\"1.0.0.0\"/>\n";
    const std::string tail = "</assembly>\n";
    const std::string element = "<requestedExecutionLevel level=\"highestAvailable\" uiAccess=\"false\"/>";
    struct Case {
        const char* what;
        std::string before;
        std::string after;
    };
    const std::vector<Case> cases{
        {"level replaced",
         head +
             "<trustInfo><security><requestedPrivileges>\n  <requestedExecutionLevel uiAccess='false'  level = "
             "'asInvoker'/>"
             "</requestedPrivileges></security></trustInfo>\n" +
             tail,
         head +
             "<trustInfo><security><requestedPrivileges>\n  <requestedExecutionLevel uiAccess='false'  level = "
             "'highestAvailable'/>"
             "</requestedPrivileges></security></trustInfo>\n" +
             tail},
        {"level attribute added", head + "<requestedExecutionLevel uiAccess=\"false\"/>" + tail,
         head + "<requestedExecutionLevel level=\"highestAvailable\" uiAccess=\"false\"/>" + tail},
        {"into requestedPrivileges", head + "<requestedPrivileges></requestedPrivileges>" + tail,
         head + "<requestedPrivileges>" + element + "</requestedPrivileges>" + tail},
        {"into a prefixed security", head + "<v3:trustInfo xmlns:v3=\"u\"><v3:security/></v3:trustInfo>" + tail,
         head + "<v3:trustInfo xmlns:v3=\"u\"><v3:security><v3:requestedPrivileges><v3:" + element.substr(1) +
             "</v3:requestedPrivileges></v3:security></v3:trustInfo>" + tail},
        {"into trustInfo", head + "<trustInfo xmlns=\"urn:schemas-microsoft-com:asm.v3\"></trustInfo>" + tail,
         head + "<trustInfo xmlns=\"urn:schemas-microsoft-com:asm.v3\"><security><requestedPrivileges>" + element +
             "</requestedPrivileges></security></trustInfo>" + tail},
        {"no trustInfo", head + tail,
         head +
             "  <trustInfo xmlns=\"urn:schemas-microsoft-com:asm.v3\">\r\n    <security>\r\n"
             "      <requestedPrivileges>\r\n        " +
             element +
             "\r\n      </requestedPrivileges>\r\n"
             "    </security>\r\n  </trustInfo>\r\n" +
             tail},
    };
    const std::string bom = "\xEF\xBB\xBF";
    const std::string trailer = "<!-- </assembly> -->\n";
    const std::vector<Case> more{
        {"a byte-order mark and a comment after the assembly naming its end tag", bom + head + tail + trailer,
         bom + head + cases.back().after.substr(head.size(), cases.back().after.size() - head.size() - tail.size()) +
             tail + trailer},
        {"a self-closing assembly", "<assembly manifestVersion=\"1.0\"/>",
         "<assembly manifestVersion=\"1.0\">\r\n" +
             cases.back().after.substr(head.size(), cases.back().after.size() - head.size() - tail.size()) +
             "</assembly>"},
    };
    for (const auto* list : {&cases, &more}) {
        for (const Case& c : *list) {
            EXPECT_EQ(WithExecutionLevel(c.before, "highestAvailable"), c.after) << c.what;
            EXPECT_EQ(WithExecutionLevel(c.after, "highestAvailable"), c.after) << c.what << ", a second time";
        }
    }
    EXPECT_THROW(WithExecutionLevel("<notAManifest/>", "asInvoker"), FormatError);
    EXPECT_THROW(WithExecutionLevel(head + "<trustInfo", "asInvoker"), FormatError);
    EXPECT_THROW(WithExecutionLevel("\xFF\xFE<\0a\0", "asInvoker"), FormatError);
}

// Windows refuses to start a program whose manifest is not well-formed XML: such a manifest is
// refused, and so is one whose top element is no assembly. Each is refused by both the
// replacement and the level's edit.
TEST_F(ResourceEdit, WhatIsNotAWellFormedManifestIsRefused) {
    std::string random(1024, '\0');
    std::uint32_t state = 29;
    for (char& c : random) {
        state = state * 1103515245 + 12345;
        c = static_cast<char>(state >> 24);
    }
    const std::string head = "<?xml version=\"1.0\"?>\n<assembly xmlns=\"urn:schemas-microsoft-com:asm.v1\">";
    const struct {
        const char* what;
        std::string xml;
    } refused[] = {
        {"1,024 random bytes", random},
        {"plain text", "just some text"},
        {"an unclosed trustInfo tag", head + "<trustInfo"},
        {"an unclosed trustInfo element", head + "<trustInfo></assembly>"},
        {"no end of the assembly", head},
        {"another top element", "<notAManifest/>"},
        {"two top elements", "<assembly/><assembly/>"},
        {"text after the assembly", "<assembly/>trailing"},
        {"an attribute given twice", "<assembly a='1' a='2'/>"},
        {"a control character", "<assembly>\x01</assembly>"},
        {"an attribute without quotes", "<assembly manifestVersion=1.0/>"},
    };
    auto module = Open();
    for (const auto& c : refused) {
        EXPECT_THROW(ApplyManifest(*module, Bytes(c.xml), false), Error) << c.what;
        EXPECT_THROW(WithExecutionLevel(c.xml, "asInvoker"), FormatError) << c.what;
    }
    EXPECT_EQ(FindResources(*module, kManifestType, 1).size(), 0u) << "a refused manifest was added";
    // What a toolchain writes passes: UTF-8 with or without a byte-order mark, UTF-16, a prefix.
    const std::string utf8 = head + "<trustInfo xmlns=\"urn:schemas-microsoft-com:asm.v3\"/></assembly>";
    std::string utf16 = "\xFF\xFE";
    for (char c : utf8) utf16 += std::string{c, '\0'};
    for (const std::string& xml : {utf8, "\xEF\xBB\xBF" + utf8, utf16, std::string("<asm:assembly xmlns:asm='u'/>")})
        EXPECT_TRUE(ApplyManifest(*module, Bytes(xml), false)) << xml;
}

TEST_F(ResourceEdit, ManifestIsAddedWithTheToolchainsNameAndLevelKeepsIt) {
    EXPECT_TRUE(ModuleIsDll(copy_));
    auto module = Open();
    EXPECT_TRUE(ApplyExecutionLevel(*module, "requireAdministrator", true));
    EXPECT_FALSE(ApplyExecutionLevel(*module, "requireAdministrator", true));
    auto manifest = FindResources(*module, kManifestType, 2);
    ASSERT_EQ(manifest.size(), 1u);
    EXPECT_EQ(manifest.front()->LanguageId(), kDefaultLanguage);
    const std::string xml = "<assembly manifestVersion=\"1.0\"/>";
    EXPECT_TRUE(ApplyManifest(*module, Bytes(xml), true));
    EXPECT_FALSE(ApplyManifest(*module, Bytes(xml), true));
    EXPECT_EQ(FindResources(*module, kManifestType, 2).front()->Data()->Vector(), Bytes(xml));
    EXPECT_THROW(ApplyManifest(*module, {}, true), Error);
}

#ifndef _WIN32
// Another program cuts the module short after it was opened: what the command reads of it then
// comes as zeros (not as a SIGBUS that ends restool), and the command fails saying why, whatever
// it made of the zeros. Windows lets nobody shorten a mapped file.
TEST_F(ResourceEdit, ACommandThatReadAShortenedFileFailsSayingSo) {
    const auto readEverything = [&] {
        auto module = Open();
        std::filesystem::resize_file(copy_, 0);
        int sum = 0;
        for (std::size_t i = 0; i < module->ResourceCount(); ++i) {
            for (std::uint8_t byte : module->ResourceAt(i).Data()->Bytes()) sum += byte;
        }
        return sum;
    };
    try {
        const int sum = ForFile(copy_, readEverything);
        ADD_FAILURE() << "no refusal; the bytes read add up to " << sum;
    } catch (const Error& error) {
        EXPECT_EQ(error.Message(),
                  "Cannot read " + copy_ + ": another program has shortened the file while it was read");
    }
}
#endif

// The one-save command, run as the program runs it.
int Edit(std::vector<std::string> arguments, std::string* output = nullptr) {
    std::ostringstream out;
    int code = RunEdit(arguments, out);
    if (output) *output = out.str();
    return code;
}

TEST_F(ResourceEdit, EditMakesEveryChangeInOneSaveOrNone) {
    auto ico = folder_.Path() / "app.ico";
    WriteFile(ico, IcoFile({IconImage(16, 0x55)}));
    auto data = folder_.Path() / "data.bin";
    WriteFile(data, Bytes("stamped"));
    auto before = ReadWholeFile(copy_);

    // A failing change anywhere leaves the file as it was.
    EXPECT_THROW(Edit({copy_, "--put", "RCDATA", "1", data.string(), "--delete", "RCDATA", "404"}), Error);
    EXPECT_THROW(Edit({copy_, "--icon", ico.string(), "--put", "RCDATA", "1", (folder_.Path() / "absent").string()}),
                 Error);
    EXPECT_THROW(Edit({copy_, "--level", "admin"}), UsageError);
    EXPECT_THROW(Edit({copy_, "--lang", "1031", "--put", "RCDATA", "1", data.string()}), UsageError);
    EXPECT_EQ(ReadWholeFile(copy_), before);

    std::string said;
    EXPECT_EQ(
        Edit({copy_, "--set-version", "FileDescription", "Stamped", "--icon", ico.string(), "--group", "2", "--put",
              "RCDATA", "1", data.string(), "--delete", "rcdata", "7", "--lang", "1031", "--level", "asInvoker"},
             &said),
        0);
    EXPECT_EQ(said, copy_ + ": changed VERSION 1 (language 1033)\n");
    auto module = Open();
    EXPECT_EQ(ResourceBytesOf(*module, 10, 1), Bytes("stamped"));
    EXPECT_EQ(FindResources(*module, 10, 7).size(), 1u);
    EXPECT_EQ(GroupIds(*module, 1), (std::vector<std::uint16_t>{1, 2}));
    EXPECT_EQ(FindResources(*module, kManifestType, 2).size(), 1u);
    EXPECT_EQ(FindResources(*module, 16, 1).size(), 1u);
    auto* version = dynamic_cast<TVersionInfoResource*>(FindResources(*module, 16, 1).front());
    ASSERT_NE(version, nullptr);
    std::string description;
    for (int i = 0; i < version->KeyCount(); ++i) {
        if (version->KeyValue(i).Key() == "FileDescription") description = version->KeyValue(i).Value();
    }
    EXPECT_EQ(description, "Stamped");

    // Nothing to change: nothing is written, and the command says so.
    auto stamped = ReadWholeFile(copy_);
    EXPECT_EQ(Edit({copy_, "--put", "RCDATA", "1", data.string(), "--level", "asInvoker"}, &said), 0);
    EXPECT_NE(said.find("nothing to change"), std::string::npos) << said;
    EXPECT_EQ(ReadWholeFile(copy_), stamped);
}

TEST_F(ResourceEdit, EditSetsTheVersionStringAndNumbersApartWithSetVersionsOptions) {
    std::size_t versionIndex = 0;
    {
        auto module = Open();
        while (module->ResourceAt(versionIndex).ResourceType() != TResourceId(16)) ++versionIndex;
    }
    // The numbers from one value and the string from another, in one save.
    EXPECT_EQ(Edit({copy_, "--set-version", "FileVersion", "2.1.0.7", "--numbers-only", "--set-version",
                    "FileVersion", "2.1 (build 7)", "--string-only", "--table", "all", "--index",
                    std::to_string(versionIndex)}),
              0);
    auto module = Open();
    std::vector<TResource*> found = FindResources(*module, 16, 1);
    ASSERT_EQ(found.size(), 1u);
    VersionBlock root = DecodeVersionTree(found.front()->Data()->Bytes());
    EXPECT_EQ(FixedRecord(root).FileVersion(), (VersionNumbers{2, 1, 0, 7}));
    const VersionBlock* value = StringTables(root).at(0)->Child(u"FileVersion");
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->Text(), "2.1 (build 7)");

    // The options belong to a --set-version and are checked as set-version checks them.
    const auto before = ReadWholeFile(copy_);
    const std::vector<std::vector<std::string>> refused = {
        {copy_, "--string-only", "--set-version", "FileVersion", "3"},
        {copy_, "--put", "RCDATA", "1", copy_, "--numbers-only"},
        {copy_, "--set-version", "FileVersion", "3", "--table"},
        {copy_, "--set-version", "FileVersion", "3", "--table", "0409"},
        {copy_, "--set-version", "FileVersion", "3", "--string-only", "--numbers-only"},
        {copy_, "--set-version", "CompanyName", "x", "--numbers-only"},
    };
    for (const auto& words : refused) EXPECT_THROW(Edit(words), UsageError) << words[1] << ' ' << words.back();
    EXPECT_EQ(ReadWholeFile(copy_), before);
}

}  // namespace
}  // namespace kestrand::restool
