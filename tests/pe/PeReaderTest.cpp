// The portable reader: directory order, bytes per language, data outside the resource section,
// damaged and hostile images.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <memory>
#include <set>

#include "ByteWriter.h"
#include "Errors.h"
#include "PeFile.h"
#include "PeImage.h"
#include "PeWriter.h"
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
    layout.sections.push_back({".text", 0x1000, Text("code bytes"), 0, kCodeSection});
    std::vector<std::uint8_t> image = BuildPe(layout);
    return ReplacePeResources(image, {Resource(10, 1, 1033, "payload")});
}

// Layout of a one-resource section as the writer makes it: root, name table, language table
// (one entry each), then the data entry.
constexpr std::size_t kOneEntryTable = pefield::kTableHeaderSize + pefield::kTableEntrySize;
constexpr std::size_t kLanguageTable = 2 * kOneEntryTable;
constexpr std::size_t kDataEntry = 3 * kOneEntryTable;
constexpr std::size_t kRootEntry = pefield::kTableHeaderSize;
constexpr std::size_t kRootEntryTarget = kRootEntry + pefield::kEntryTarget;

std::size_t ResourceSectionOffset(const std::vector<std::uint8_t>& image) {
    PeHeaders headers = ParsePeHeaders(image);
    return headers.SectionOfRva(headers.Directory(kResourceDirectory).rva)->pointerToRawData;
}

// A module whose `count` language entries (one type, one name) all point at one data entry of
// `size` bytes lying in the zero-filled part of the resource section (its virtual size beyond
// its raw size); the section's raw data is at least `rawSize` bytes.
std::vector<std::uint8_t> SharedZeroFilledModule(std::size_t count, std::uint32_t size, std::size_t rawSize) {
    using namespace pefield;
    const std::size_t nameTable = kOneEntryTable;
    const std::size_t dataEntry = kLanguageTable + kTableHeaderSize + kTableEntrySize * count;
    std::vector<std::uint8_t> directory(std::max(rawSize, dataEntry + kDataEntrySize), 0);
    ByteWriter out(directory);
    auto entry = [&](std::size_t at, std::size_t id, std::size_t target) {
        out.U32At(at + kEntryName, static_cast<std::uint32_t>(id));
        out.U32At(at + kEntryTarget, static_cast<std::uint32_t>(target));
    };
    out.U16At(kTableIdCount, 1);  // root: type 10
    entry(kRootEntry, 10, kEntryHighBit | nameTable);
    out.U16At(nameTable + kTableIdCount, 1);  // name table: name 1
    entry(nameTable + kTableHeaderSize, 1, kEntryHighBit | kLanguageTable);
    out.U16At(kLanguageTable + kTableIdCount, static_cast<std::uint16_t>(count));
    for (std::size_t i = 0; i < count; ++i)
        entry(kLanguageTable + kTableHeaderSize + kTableEntrySize * i, i, dataEntry);
    const auto raw = static_cast<std::uint32_t>((directory.size() + 0x1FF) / 0x200 * 0x200);
    out.U32At(dataEntry + kDataEntryRva, 0x1000 + raw);  // the first byte past the raw data
    out.U32At(dataEntry + kDataEntryDataSize, size);
    TestPe layout;
    layout.sections.push_back({".rsrc", 0x1000, directory, raw + size});
    layout.directories.push_back(
        {kResourceDirectory, {0x1000, static_cast<std::uint32_t>(dataEntry + kDataEntrySize)}});
    return BuildPe(layout);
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
    Write32(image, entry + pefield::kDataEntryRva, 0x1000);
    Write32(image, entry + pefield::kDataEntryDataSize, 4);
    ASSERT_EQ(ReadPeResources(image).at(0).data, Text("code"));
    // Bytes past a section's raw data but inside its mapped size read as zeros, as loaded.
    PeHeaders headers = ParsePeHeaders(image);
    // VirtualSize beyond the 0x200 raw bytes
    Write32(image, headers.sections[0].headerOffset + pefield::kSectionVirtualSize, 0x1000);
    Write32(image, entry + pefield::kDataEntryRva, 0x1000 + 0x1FE);
    Write32(image, entry + pefield::kDataEntryDataSize, 4);
    EXPECT_EQ(ReadPeResources(image).at(0).data, (std::vector<std::uint8_t>{0, 0, 0, 0}));
}

TEST(PeReader, DamagedImagesRaiseFormatError) {
    const std::vector<std::uint8_t> good = ImageWithOneResource();
    ASSERT_EQ(ReadPeResources(good).size(), 1u);
    const std::size_t section = ResourceSectionOffset(good);
    const std::size_t optional = ParsePeHeaders(good).optionalOffset;
    using namespace pefield;
    struct Case {
        const char* what;
        std::function<void(std::vector<std::uint8_t>&)> damage;
    };
    const Case cases[] = {
        {"empty file", [](auto& image) { image.clear(); }},
        {"no MZ", [](auto& image) { image[0] = 'X'; }},
        {"PE header offset past the end", [](auto& image) { Write32(image, kPeHeaderOffset, 0xFFFFFFF0); }},
        {"cut inside the section table", [](auto& image) { image.resize(0x150); }},
        {"cut inside the resource section", [section](auto& image) { image.resize(section + 40); }},
        {"file alignment 0", [optional](auto& image) { Write32(image, optional + kFileAlignment, 0); }},
        {"more directories than the optional header holds",
         [optional](auto& image) { Write32(image, optional + kNumberOfRvaAndSizes32, 1000); }},
        {"subdirectory pointing back at the root (loop)",
         [section](auto& image) { Write32(image, section + kRootEntryTarget, kEntryHighBit); }},
        {"language level pointing to a fourth level",
         [section](auto& image) {
             Write32(image, section + kLanguageTable + kTableHeaderSize + kEntryTarget, kEntryHighBit | kOneEntryTable);
         }},
        {"type level pointing to data",
         [section](auto& image) { Write32(image, section + kRootEntryTarget, kDataEntry); }},
        {"entry count past the end",
         [section](auto& image) { ByteWriter(image).U16At(section + kTableIdCount, 0xFFFF); }},
        {"name string past the end",
         [section](auto& image) { Write32(image, section + kRootEntry + kEntryName, kEntryHighBit | 0x7FFFFFF0); }},
        {"data outside every section", [section](auto& image) { Write32(image, section + kDataEntry, 0x00900000); }},
        {"data size past its section",
         [section](auto& image) { Write32(image, section + kDataEntry + kDataEntryDataSize, 0x7FFFFFFF); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::uint8_t> image = good;
        c.damage(image);
        EXPECT_THROW(ReadPeResources(image), FormatError);
    }
}

// A small file must not claim memory it does not hold: 65,535 entries sharing one data entry in
// the zero-filled part would be tens of gigabytes as copies. Refused before any is handed out.
TEST(PeReader, RefusesEntriesSharingDataBeyondWhatTheFileHolds) {
    const std::vector<std::uint8_t> image = SharedZeroFilledModule(65535, 500000, 0);
    ASSERT_LT(image.size(), 530000u);
    std::size_t visited = 0;
    EXPECT_THROW(ForEachPeResource(image, [&](auto&&...) { ++visited; }), FormatError);
    EXPECT_EQ(visited, 0u);
    EXPECT_THROW(ReadPeResources(image), FormatError);
}

// Entries that share one data entry share its bytes, the zeros included: assembled once, and
// written back once.
TEST(PeReader, EntriesSharingADataEntryShareItsBytesAndAreWrittenOnce) {
    const std::vector<std::uint8_t> image = SharedZeroFilledModule(100, 1000, 4096);
    std::deque<TResourceId> ids;
    std::vector<ResourceToWrite> list;
    std::set<const std::uint8_t*> buffers;
    std::shared_ptr<const ByteSource> holder;
    ForEachPeResource(image,
                      [&](const TResourceId& type, const TResourceId& name, std::uint16_t language,
                          std::span<const std::uint8_t> data, const std::shared_ptr<const ByteSource>& assembled) {
                          EXPECT_TRUE(std::ranges::all_of(data, [](std::uint8_t b) { return b == 0; }));
                          EXPECT_EQ(data.size(), 1000u);
                          buffers.insert(data.data());
                          holder = assembled;
                          list.push_back({&ids.emplace_back(type), &ids.emplace_back(name), language, data, nullptr});
                      });
    ASSERT_EQ(list.size(), 100u);
    EXPECT_EQ(buffers.size(), 1u);
    ASSERT_NE(holder, nullptr);  // keeps the shared bytes alive past the reading

    pefile::VectorSink sink;
    ReplacePeResources(image, list, sink);
    std::vector<std::uint8_t> written = sink.Take();
    EXPECT_EQ(written.size(), image.size());  // the 1000 bytes fit once in the old raw data
    std::size_t reread = 0;
    buffers.clear();
    ForEachPeResource(written, [&](auto&&, auto&&, auto&&, std::span<const std::uint8_t> data, auto&&) {
        EXPECT_TRUE(std::ranges::equal(data, std::vector<std::uint8_t>(1000, 0)));
        buffers.insert(data.data());
        ++reread;
    });
    EXPECT_EQ(reread, 100u);
    EXPECT_EQ(buffers.size(), 1u);
}

TEST(PeReader, MissingFileRaisesSystemError) {
    EXPECT_THROW(ReadPeFileResources(FixturePath("no-such-file.dll").string()), SystemError);
}
