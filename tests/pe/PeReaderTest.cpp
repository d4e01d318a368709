// The portable reader: directory order, bytes per language, data outside the resource section,
// damaged and hostile images.
#include <gtest/gtest.h>

#include "Errors.h"
#include "PeImage.h"
#include "PeTestSupport.h"

using namespace kestrand;
using namespace kestrand::test;

namespace {

RawResource Resource(TResourceId type, TResourceId name, std::uint16_t language, const std::string& text) {
    return RawResource{std::move(type), std::move(name), language, Text(text)};
}

TResourceId Name(const char16_t* text) { return TResourceId(std::u16string(text)); }

// The fixture modules' resources in directory order: named types first, then numbers; within a
// type named entries (by code unit) before numbers; languages ascending.
std::vector<RawResource> FixtureResources() {
    return {
        Resource(Name(u"MYTYPE"), Name(u"BETA"), 1033, "custom beta"),
        Resource(Name(u"MYTYPE"), 3, 1033, "custom three"),
        Resource(10, Name(u"ALPHA"), 1033, "alpha"),
        Resource(10, Name(u"ZETA"), 1033, "zeta"),
        Resource(10, 1, 1031, "eins"),
        Resource(10, 1, 1033, "one"),
        Resource(10, 7, 1033, "seven"),
        Resource(200, 100, 1033, "numbered type 200"),
    };
}

// The fixture resources without the string table, whose bytes windres lays out.
std::vector<RawResource> WithoutStringTable(std::vector<RawResource> list) {
    std::erase_if(list, [](const RawResource& r) { return r.type == TResourceId(6); });
    return list;
}

// A single-section image whose resources come from the writer; the reader tests then damage it.
std::vector<std::uint8_t> ImageWithOneResource() {
    TestPe layout;
    layout.sections.push_back({".text", 0x1000, Text("code bytes"), 0, 0x60000020});
    std::vector<std::uint8_t> image = BuildPe(layout);
    return ReplacePeResources(image, {Resource(10, 1, 1033, "payload")});
}

// Layout of a one-resource section as the writer makes it: root, name table, language table
// (24 bytes each), then the data entry.
constexpr std::size_t kRootEntryTarget = 16 + 4;
constexpr std::size_t kDataEntry = 72;

std::size_t ResourceSectionOffset(const std::vector<std::uint8_t>& image) {
    PeHeaders headers = ParsePeHeaders(image);
    return headers.SectionOfRva(headers.Directory(kResourceDirectory).rva)->pointerToRawData;
}

}  // namespace

TEST(PeReader, ListsFixtureModulesInDirectoryOrderWithEachLanguagesBytes) {
    for (const char* file : {"fixture32.dll", "fixture32.exe", "fixture64.dll", "fixture64.exe"}) {
        SCOPED_TRACE(file);
        auto resources = ReadPeFileResources(FixturePath(file).string());
        ASSERT_EQ(resources.size(), 9u) << Listing(resources);
        EXPECT_EQ(resources[2].type,
                  TResourceId(6));  // the string table block sorts between the named types and RCDATA
        EXPECT_EQ(WithoutStringTable(resources), FixtureResources()) << Listing(resources);
    }
}

TEST(PeReader, ModuleWithoutResourcesGivesEmptyList) {
    EXPECT_TRUE(ReadPeFileResources(FixturePath("plain64.dll").string()).empty());
    EXPECT_TRUE(ReadPeFileResources(FixturePath("plain32.dll").string()).empty());
}

TEST(PeReader, ReadsDataLyingInAnotherSectionAndZerosPastRawData) {
    std::vector<std::uint8_t> image = ImageWithOneResource();
    std::size_t entry = ResourceSectionOffset(image) + kDataEntry;
    // Point the data entry at the .text section (RVA 0x1000): some linkers put resources there.
    Write32(image, entry, 0x1000);
    Write32(image, entry + 4, 4);
    ASSERT_EQ(ReadPeResources(image).at(0).data, Text("code"));
    // Bytes past a section's raw data but inside its mapped size read as zeros, as loaded.
    PeHeaders headers = ParsePeHeaders(image);
    Write32(image, headers.sections[0].headerOffset + 8, 0x1000);  // VirtualSize beyond the 0x200 raw bytes
    Write32(image, entry, 0x1000 + 0x1FE);
    Write32(image, entry + 4, 4);
    EXPECT_EQ(ReadPeResources(image).at(0).data, (std::vector<std::uint8_t>{0, 0, 0, 0}));
}

TEST(PeReader, DamagedImagesRaiseFormatError) {
    const std::vector<std::uint8_t> good = ImageWithOneResource();
    ASSERT_EQ(ReadPeResources(good).size(), 1u);
    const std::size_t section = ResourceSectionOffset(good);
    struct Case {
        const char* what;
        std::function<void(std::vector<std::uint8_t>&)> damage;
    };
    const Case cases[] = {
        {"empty file", [](auto& image) { image.clear(); }},
        {"no MZ", [](auto& image) { image[0] = 'X'; }},
        {"PE header offset past the end", [](auto& image) { Write32(image, 0x3C, 0xFFFFFFF0); }},
        {"cut inside the section table", [](auto& image) { image.resize(0x150); }},
        {"cut inside the resource section", [section](auto& image) { image.resize(section + 40); }},
        {"file alignment 0", [](auto& image) { Write32(image, 0x40 + 24 + 36, 0); }},
        {"more directories than the optional header holds", [](auto& image) { Write32(image, 0x40 + 24 + 92, 1000); }},
        {"subdirectory pointing back at the root (loop)",
         [section](auto& image) { Write32(image, section + kRootEntryTarget, 0x80000000); }},
        {"language level pointing to a fourth level",
         [section](auto& image) { Write32(image, section + 48 + 16 + 4, 0x80000000 | 24); }},
        {"type level pointing to data",
         [section](auto& image) { Write32(image, section + kRootEntryTarget, kDataEntry); }},
        {"entry count past the end",
         [section](auto& image) {
             image[section + 14] = 0xFF;
             image[section + 15] = 0xFF;
         }},
        {"name string past the end", [section](auto& image) { Write32(image, section + 16, 0x80000000 | 0x7FFFFFF0); }},
        {"data outside every section", [section](auto& image) { Write32(image, section + kDataEntry, 0x00900000); }},
        {"data size past its section",
         [section](auto& image) { Write32(image, section + kDataEntry + 4, 0x7FFFFFFF); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> image = good;
        c.damage(image);
        EXPECT_THROW(ReadPeResources(image), FormatError);
    }
}

TEST(PeReader, MissingFileRaisesSystemError) {
    EXPECT_THROW(ReadPeFileResources(FixturePath("no-such-file.dll").string()), SystemError);
}
