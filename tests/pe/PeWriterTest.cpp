// The portable writer: update-function semantics, every layout rule, kept bytes, the corpus.
#include <gtest/gtest.h>

#include <algorithm>

#include "Errors.h"
#include "PeHeaders.h"
#include "PeImage.h"
#include "PeWriter.h"
#include "PeTestSupport.h"

using namespace kestrand;
using namespace kestrand::test;

namespace {

TResourceId Name(const char16_t* text) { return TResourceId(std::u16string(text)); }

// Ids are taken as TResourceId, so tests can pass plain numbers, as in Resource(10, 1, 1033,
// data).
RawResource Resource(TResourceId type, TResourceId name, std::uint16_t language, std::vector<std::uint8_t> data) {
    return RawResource{std::move(type), std::move(name), language, std::move(data)};
}

// Seed 10 gives 10, 17, 24 and so on, wrapping at 256. Neighbouring bytes differ, so data that was
// shifted or cut short does not compare equal.
std::vector<std::uint8_t> Filled(std::size_t size, std::uint8_t seed) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 7);
    return bytes;
}

// Already in directory order, named type before numbered type, and already upper-case. Reading a
// written file back can therefore be compared with this list directly.
std::vector<RawResource> SmallList() {
    return {Resource(Name(u"NAMED"), 2, 0, Text("named type")), Resource(10, 1, 1033, Text("small"))};
}

// Enough data that no old section can hold it.
std::vector<RawResource> LargeList() {
    // Four resources of 5000 bytes, ids 10 to 13, add 20000 bytes to the small list, which makes
    // six entries in total.
    std::vector<RawResource> list = SmallList();
    for (std::uint16_t id = 10; id < 14; ++id)
        list.push_back(Resource(10, id, 1033, Filled(5000, static_cast<std::uint8_t>(id))));
    return list;
}

// A view into `image`, valid while that vector lives unchanged. It spans the raw size, so the
// padding after the section's content is compared too.
std::span<const std::uint8_t> RawBytes(const std::vector<std::uint8_t>& image, const PeSection& section) {
    return std::span<const std::uint8_t>(image).subspan(section.pointerToRawData, section.sizeOfRawData);
}

// The name field holds eight bytes and a full one has no terminator, hence strnlen. The reference
// points into `headers`, which must outlive it; a missing section throws and so fails the test.
const PeSection& SectionNamed(const PeHeaders& headers, const std::string& name) {
    for (const auto& section : headers.sections) {
        if (std::string(section.name, strnlen(section.name, 8)) == name) return section;
    }
    throw std::runtime_error("no section " + name);
}

std::size_t AlignUp(std::size_t value, std::size_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

// The header fields that follow the sections: SizeOfImage, the checksum when there is one.
void ExpectConsistentHeaders(const std::vector<std::uint8_t>& image) {
    PeHeaders headers = ParsePeHeaders(image);
    // Finds the highest mapped end over the sections instead of trusting the last header to have
    // it.
    std::size_t end = 0;
    for (const auto& section : headers.sections)
        end = std::max<std::size_t>(end, section.virtualAddress + section.MappedSize());
    EXPECT_EQ(Read32(image, headers.optionalOffset + pefield::kSizeOfImage), AlignUp(end, headers.sectionAlignment));
    // A zero field means the file carries no checksum, so there is nothing to compare.
    if (headers.checkSum != 0) {
        EXPECT_EQ(headers.checkSum, ComputePeCheckSum(image, headers.optionalOffset + pefield::kCheckSum));
    }
    PeDataDirectory resources = headers.Directory(kResourceDirectory);
    const PeSection* section = headers.SectionOfRva(resources.rva);
    // ASSERT leaves just this helper: it prevents the null dereference below, while the calling
    // test goes on with a recorded failure.
    ASSERT_NE(section, nullptr);
    // Together with the size check below, this requires the directory to cover its section from
    // the first byte to the last, with nothing else stored there.
    EXPECT_EQ(section->virtualAddress, resources.rva);
    EXPECT_EQ(section->virtualSize, resources.size);
    // A reused section keeps its old raw size; a new or grown one is as large as it needs.
    EXPECT_GE(section->sizeOfRawData, section->virtualSize);
    EXPECT_EQ(section->sizeOfRawData % headers.fileAlignment, 0u);
}

// The bytes of a resource section at RVA 0x2000 holding `list`, as the writer lays it out.
std::vector<std::uint8_t> ResourceSectionAt0x2000(const std::vector<RawResource>& list) {
    // With .text alone at 0x1000, the appended section lands at 0x2000. Resource data entries hold
    // RVAs, so the returned bytes are valid in a test image just when they are placed at that same
    // address.
    TestPe layout;
    layout.sections.push_back({".text", 0x1000, Text("code"), 0, kCodeSection});
    std::vector<std::uint8_t> image = ReplacePeResources(BuildPe(layout), list);
    PeHeaders headers = ParsePeHeaders(image);
    const PeSection& section = headers.sections.back();
    EXPECT_EQ(section.virtualAddress, 0x2000u);
    // Cut to the virtual size, so the file-alignment padding does not count as content. The copy
    // returned below is needed because `image` is local.
    auto raw = RawBytes(image, section).first(section.virtualSize);
    return std::vector<std::uint8_t>(raw.begin(), raw.end());
}

}  // namespace

// The expected list is the fixture's own listing with the edits applied by hand, so the test does
// not spell out the fixture's contents.
TEST(PeWriter, FollowsTheUpdateFunctionsSemanticsWhateverTheListOrder) {
    std::vector<std::uint8_t> image = FileBytes(FixturePath("fixture64.dll"));
    std::vector<RawResource> list = ReadPeResources(image);
    list.push_back(Resource(Name(u"custom"), Name(u"#300"), 1033, Text("number from text")));
    list.push_back(Resource(Name(u"custom"), Name(u"mixed\u00e9Case"), 1033, Text("upper-cased")));
    list.push_back(Resource(10, 1, 1033, Text("replaced")));  // later duplicate wins
    list.push_back(Resource(10, 7, 1033, {}));                // no bytes: removal
    list.push_back(Resource(10, 99, 1033, {}));               // removing what is not there
    std::vector<std::uint8_t> written = ReplacePeResources(image, list);

    std::vector<RawResource> expected = ReadPeResources(image);
    std::erase_if(expected, [](const RawResource& r) { return r.type == TResourceId(10) && r.name == TResourceId(7); });
    for (auto& r : expected) {
        if (r.type == TResourceId(10) && r.name == TResourceId(1) && r.language == 1033) r.data = Text("replaced");
    }
    expected.insert(expected.begin(), {Resource(Name(u"CUSTOM"), Name(u"MIXED\u00c9CASE"), 1033, Text("upper-cased")),
                                       Resource(Name(u"CUSTOM"), 300, 1033, Text("number from text"))});
    EXPECT_EQ(ReadPeResources(written), expected) << Listing(ReadPeResources(written));
    ExpectConsistentHeaders(written);

    // Without duplicates the list order does not matter: the directory is sorted.
    std::vector<RawResource> unique = ReadPeResources(written);
    std::vector<RawResource> reversed(unique.rbegin(), unique.rend());
    // Compares whole files byte by byte, which is stricter than comparing listings: the placement
    // of strings and data must not depend on the input order either.
    EXPECT_EQ(ReplacePeResources(image, reversed), ReplacePeResources(image, unique));
}

TEST(PeWriter, NamesSortByUtf16CodeUnits) {
    // U+FF21 (fullwidth A) sorts after a surrogate pair (U+1F600) as UTF-16, before it as UTF-8.
    std::vector<std::uint8_t> image = FileBytes(FixturePath("plain32.dll"));
    std::u16string high = u"\xFF21";
    std::u16string surrogate = u"\U0001F600";
    // U+1F600 starts with the code unit 0xD83D, which is below 0xFF21. The list is given in the
    // opposite order, so a writer that merely kept it would fail.
    auto written = ReplacePeResources(
        image, {Resource(10, TResourceId(high), 0, Text("h")), Resource(10, TResourceId(surrogate), 0, Text("s"))});
    auto list = ReadPeResources(written);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].name, TResourceId(surrogate));
    EXPECT_EQ(list[1].name, TResourceId(high));
}

TEST(PeWriter, RejectsNumberTextsThatAreNoNumber) {
    std::vector<std::uint8_t> image = FileBytes(FixturePath("plain64.dll"));
    // No digits, a letter after the digits, one more than 16 bits can hold, and a value beyond 32
    // bits that a wrapping conversion could let through.
    for (const char16_t* text : {u"#", u"#12a", u"#65536", u"#99999999999"}) {
        EXPECT_THROW(ReplacePeResources(image, {Resource(10, TResourceId(std::u16string(text)), 0, Text("x"))}),
                     SystemError);
    }
}

TEST(PeWriter, RewritesFixturesKeepingEverythingElse) {
    for (const char* file : {"fixture32.dll", "fixture32.exe", "fixture64.dll", "fixture64.exe"}) {
        SCOPED_TRACE(file);
        std::vector<std::uint8_t> image = FileBytes(FixturePath(file));
        // The file's own list exercises a rewrite of the same content, the large one a section
        // that has to grow or be appended.
        for (const auto& list : {ReadPeResources(image), LargeList()}) {
            std::vector<std::uint8_t> written = ReplacePeResources(image, list);
            // Writing the same list into the result once more must not change what is read: a
            // rewritten file has to be a valid input itself.
            std::vector<RawResource> expected = ReadPeResources(ReplacePeResources(written, list));
            EXPECT_EQ(ReadPeResources(written), expected);
            ExpectConsistentHeaders(written);
            PeHeaders before = ParsePeHeaders(image);
            PeHeaders after = ParsePeHeaders(written);
            // Either the sections stay as they were, or one was appended (the resource
            // section of the EXEs is followed by debug sections).
            ASSERT_GE(after.sections.size(), before.sections.size());
            ASSERT_LE(after.sections.size(), before.sections.size() + 1);
            // Pairs sections by index, which works because the old ones keep their positions and a
            // new one goes to the end.
            for (std::size_t i = 0; i < before.sections.size(); ++i) {
                const auto& old = before.sections[i];
                const auto& now = after.sections[i];
                std::string name(old.name, strnlen(old.name, 8));
                // Its content is what the rewrite replaces. The old header's name is used, so the
                // section is also skipped when the writer has renamed it.
                if (name == ".rsrc") continue;
                // Relocations may move behind a grown resource section, with their bytes intact.
                if (name != ".reloc") {
                    EXPECT_EQ(old.virtualAddress, now.virtualAddress) << name;
                }
                // Looks at each file through its own raw pointer: the bytes may sit at another
                // offset but must be the same, padding included.
                EXPECT_TRUE(std::ranges::equal(RawBytes(image, old), RawBytes(written, now))) << name;
            }
            // The COFF symbol table of the EXEs lies after the sections and moves with them.
            if (before.pointerToSymbolTable != 0) {
                std::size_t moved = after.pointerToSymbolTable;
                std::size_t length = image.size() - before.pointerToSymbolTable;
                // Has to hold before the comparison below, which would otherwise run past the end
                // of `written`. The length covers everything from the symbol table to the end of
                // the file.
                ASSERT_EQ(written.size() - moved, length);
                EXPECT_TRUE(
                    std::equal(image.begin() + before.pointerToSymbolTable, image.end(), written.begin() + moved));
            }
            PeDataDirectory relocations = after.Directory(kRelocationDirectory);
            if (relocations.size != 0) {
                // The directory entry has to follow the section when it moves.
                EXPECT_EQ(relocations.rva, SectionNamed(after, ".reloc").virtualAddress);
            }
        }
    }
}

TEST(PeWriter, AddsResourceSectionThenGrowsItKeepingOverlayDebugDataAndChecksum) {
    for (bool is64 : {false, true}) {
        SCOPED_TRACE(is64 ? "PE32+" : "PE32");
        // .rdata holds a debug directory entry whose raw data lies in the overlay.
        std::vector<std::uint8_t> rdata(28, 0);
        TestPe layout;
        layout.is64 = is64;
        layout.sections.push_back({".text", 0x1000, Text("code"), 0, kCodeSection});
        layout.sections.push_back({".rdata", 0x2000, rdata});
        layout.overlay = Text("OVERLAY:DEBUGDATA:END");
        layout.directories.push_back({kDebugDirectory, {0x2000, 28}});
        layout.withCheckSum = true;
        std::vector<std::uint8_t> image = BuildPe(layout);
        const std::size_t debugEntry = 0x400;  // .rdata raw data: headers 0x200, .text 0x200
        // The nine bytes are "DEBUGDATA". The overlay has 21 bytes, 8 for "OVERLAY:", 9 for these
        // and 4 for ":END", so they start 13 before the end of the file. The pointer is a file
        // offset, so it must be adjusted when the overlay moves.
        Write32(image, debugEntry + pefield::kDebugSizeOfData, 9);
        Write32(image, debugEntry + pefield::kDebugPointerToRawData,
                static_cast<std::uint32_t>(image.size() - 13));  // "DEBUGDATA:END"
        PeHeaders original = ParsePeHeaders(image);
        const std::size_t checkSum = original.optionalOffset + pefield::kCheckSum;
        // The sum BuildPe stored became stale with the two writes above.
        Write32(image, checkSum, ComputePeCheckSum(image, checkSum));

        for (const auto& list : {SmallList(), LargeList()}) {
            // The result feeds the next round: the small list adds the section, then the large
            // list makes that same section grow.
            image = ReplacePeResources(image, list);
            EXPECT_EQ(ReadPeResources(image), ReadPeResources(ReplacePeResources(image, list)));
            EXPECT_EQ(ReadPeResources(image).size(), list.size());
            ExpectConsistentHeaders(image);
            std::string tail(image.end() - 21, image.end());
            EXPECT_EQ(tail, "OVERLAY:DEBUGDATA:END");
            // The entry can be read at its old offset because .rdata lies before the resources and
            // does not move; just the pointer stored in it changes.
            std::uint32_t debugData = Read32(image, debugEntry + pefield::kDebugPointerToRawData);
            EXPECT_EQ(std::string(image.begin() + debugData, image.begin() + debugData + 9), "DEBUGDATA");
            PeHeaders headers = ParsePeHeaders(image);
            EXPECT_EQ(headers.sections.size(), 3u);
            EXPECT_EQ(std::string(headers.sections[2].name), ".rsrc");
            // .rdata has 28 bytes at 0x2000, so the next free address at section alignment is
            // 0x3000.
            EXPECT_EQ(headers.sections[2].virtualAddress, 0x3000u);
            // Compared with the file before both rounds: the second round must replace the
            // section's share of the total, not add it again.
            EXPECT_EQ(Read32(image, headers.optionalOffset + pefield::kSizeOfInitializedData),
                      original.sizeOfInitializedData + headers.sections[2].sizeOfRawData);
        }
    }
}

TEST(PeWriter, MovesRelocationsBehindAGrownResourceSection) {
    TestPe layout;
    layout.sections.push_back({".text", 0x1000, Text("code"), 0, kCodeSection});
    // Data made for 0x2000 is placed at 0x2000, so the RVAs inside it are right.
    layout.sections.push_back({".rsrc", 0x2000, ResourceSectionAt0x2000(SmallList())});
    layout.sections.push_back({".reloc", 0x3000, Text("RELOCATIONS"), 0,
                               kSectionInitializedData | kSectionMemoryRead | kSectionMemoryDiscardable});
    layout.directories.push_back(
        {kResourceDirectory, {0x2000, static_cast<std::uint32_t>(layout.sections[1].data.size())}});
    layout.directories.push_back({kRelocationDirectory, {0x3000, 11}});
    layout.overlay = Text("TAIL");
    std::vector<std::uint8_t> image = BuildPe(layout);
    // Checks that the hand-made image is readable before conclusions are drawn from rewriting it.
    ASSERT_EQ(ReadPeResources(image).size(), 2u);

    std::vector<std::uint8_t> written = ReplacePeResources(image, LargeList());
    PeHeaders headers = ParsePeHeaders(written);
    const PeSection& resources = SectionNamed(headers, ".rsrc");
    const PeSection& relocations = SectionNamed(headers, ".reloc");
    EXPECT_EQ(resources.virtualAddress, 0x2000u);
    // The large list takes more than 20000 (0x4E20) bytes from 0x2000 on, so the relocations go to
    // 0x7000 or beyond.
    EXPECT_EQ(relocations.virtualAddress, AlignUp(0x2000 + resources.virtualSize, 0x1000));
    // Makes sure the section left its old address and the case under test really happened.
    EXPECT_GT(relocations.virtualAddress, 0x3000u);
    EXPECT_EQ(headers.Directory(kRelocationDirectory).rva, relocations.virtualAddress);
    EXPECT_EQ(std::string(written.begin() + relocations.pointerToRawData,
                          written.begin() + relocations.pointerToRawData + 11),
              "RELOCATIONS");
    EXPECT_EQ(std::string(written.end() - 4, written.end()), "TAIL");
    EXPECT_EQ(ReadPeResources(written).size(), LargeList().size());
    ExpectConsistentHeaders(written);
}

TEST(PeWriter, SectionAfterResourcesNeverMoves) {
    TestPe layout;
    layout.sections.push_back({".text", 0x1000, Text("code"), 0, kCodeSection});
    layout.sections.push_back({".rsrc", 0x2000, ResourceSectionAt0x2000(SmallList())});
    layout.sections.push_back({".data", 0x3000, Text("DATA THE CODE REFERS TO")});
    layout.directories.push_back(
        {kResourceDirectory, {0x2000, static_cast<std::uint32_t>(layout.sections[1].data.size())}});
    std::vector<std::uint8_t> image = BuildPe(layout);
    // A copy, because the parsed headers are a temporary that ends with this statement.
    const PeSection data = ParsePeHeaders(image).sections[2];

    // Fits: the old section is reused in place.
    std::vector<RawResource> fitting = {Resource(10, 5, 1033, Text("fits"))};
    std::vector<std::uint8_t> reused = ReplacePeResources(image, fitting);
    PeHeaders headers = ParsePeHeaders(reused);
    EXPECT_EQ(headers.sections.size(), 3u);
    EXPECT_EQ(headers.Directory(kResourceDirectory).rva, 0x2000u);
    EXPECT_EQ(ReadPeResources(reused), fitting);
    // An unchanged file size shows that the old raw data was overwritten where it stood.
    EXPECT_EQ(reused.size(), image.size());
    EXPECT_TRUE(std::ranges::equal(RawBytes(reused, headers.sections[2]), RawBytes(image, data)));
    EXPECT_EQ(headers.sections[2].virtualAddress, data.virtualAddress);
    ExpectConsistentHeaders(reused);

    // Too large: a new section at the end; the old one stays, renamed, unreferenced.
    std::vector<std::uint8_t> appended = ReplacePeResources(image, LargeList());
    headers = ParsePeHeaders(appended);
    ASSERT_EQ(headers.sections.size(), 4u);
    // This name fills all eight bytes, so the length is given instead of relying on a terminator.
    EXPECT_EQ(std::string(headers.sections[1].name, 8), ".oldrsrc");
    EXPECT_EQ(std::string(headers.sections[3].name), ".rsrc");
    // .data ends within the page at 0x3000, so the appended section starts at 0x4000.
    EXPECT_EQ(headers.Directory(kResourceDirectory).rva, 0x4000u);
    EXPECT_TRUE(std::ranges::equal(RawBytes(appended, headers.sections[2]), RawBytes(image, data)));
    EXPECT_EQ(ReadPeResources(appended).size(), LargeList().size());
    ExpectConsistentHeaders(appended);
}

// Where the resources go, by the room the old section has: no section but the relocations ever
// changes its address, the raw data of the others moves by whole file-alignment units, and the
// file grows by what the resources grew, rounded up to the file alignment.
TEST(PeWriter, PlacesTheResourcesByTheRoomTheSectionHas) {
    enum class Expect { SameSize, GrowsInPlace, RelocationsMove, Appended };
    struct Case {
        const char* what;
        const char* follower;  // the section after .rsrc, or none
        std::uint32_t followerAddress;
        std::size_t resourceBytes;  // one resource of this size besides SmallList(); 0: SmallList() alone
        Expect expect;
    };
    // The resource bytes that fill the address room before a section at 0x5000 to the byte (data
    // is 4-aligned: the section is the rest of the layout plus the last resource's padded size).
    std::vector<RawResource> measured = SmallList();
    measured.push_back(Resource(10, 50, 1033, Filled(4, 3)));
    // If the measured section had 200 bytes, 196 would be everything but the last resource's data,
    // and fill would be 12288 - 196 = 12092. One byte more is padded to four and no longer fits
    // below 0x5000.
    const std::size_t fill = 0x3000 - (ResourceSectionAt0x2000(measured).size() - 4);
    // The 200-byte case depends on the padding that follows the small list in its raw data; the
    // 5000-byte case needs more raw data but stays below the follower's address.
    const Case cases[] = {
        {"the same list again, another section follows", ".data", 0x3000, 0, Expect::SameSize},
        {"fills the address room before the next section exactly", ".data", 0x5000, fill, Expect::GrowsInPlace},
        {"one byte past that room: a new section at the end", ".data", 0x5000, fill + 1, Expect::Appended},
        {"grows within its raw data", ".data", 0x3000, 200, Expect::SameSize},
        {"grows into the address room before the next section", ".data", 0x6000, 5000, Expect::GrowsInPlace},
        {"last section: grows without bound", nullptr, 0, 20000, Expect::GrowsInPlace},
        {"only the relocations follow: they move", ".reloc", 0x3000, 20000, Expect::RelocationsMove},
        {"no room: a new section at the end, the old one without raw data", ".data", 0x3000, 20000, Expect::Appended},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        TestPe layout;
        layout.sections.push_back({".text", 0x1000, Text("code"), 0, kCodeSection});
        layout.sections.push_back({".rsrc", 0x2000, ResourceSectionAt0x2000(SmallList())});
        layout.directories.push_back(
            {kResourceDirectory, {0x2000, static_cast<std::uint32_t>(layout.sections[1].data.size())}});
        if (test.follower) {
            layout.sections.push_back({test.follower, test.followerAddress, Text("BYTES THE CODE REFERS TO")});
            // The text has 24 bytes and the sole .reloc case puts it at 0x3000, which is where
            // these directory values come from.
            if (std::string(test.follower) == ".reloc")
                layout.directories.push_back({kRelocationDirectory, {0x3000, 24}});
        }
        layout.overlay = Text("OVERLAY");
        layout.withCheckSum = true;
        const std::vector<std::uint8_t> image = BuildPe(layout);
        const PeHeaders before = ParsePeHeaders(image);

        std::vector<RawResource> list = SmallList();
        if (test.resourceBytes != 0) list.push_back(Resource(10, 50, 1033, Filled(test.resourceBytes, 3)));
        const std::vector<std::uint8_t> written = ReplacePeResources(image, list);
        EXPECT_EQ(ReadPeResources(written), ReadPeResources(ReplacePeResources(written, list)));
        EXPECT_EQ(ReadPeResources(written).size(), list.size());
        ExpectConsistentHeaders(written);
        const PeHeaders after = ParsePeHeaders(written);
        const PeSection& oldResources = before.sections[1];
        // Looked up through the directory, since the resources may be in the old section or in one
        // appended at the end.
        const PeSection& resources = *after.SectionOfRva(after.Directory(kResourceDirectory).rva);
        // A section of 0x1390 bytes replacing 0x200 bytes of raw data would make the file 0x1400 -
        // 0x200 = 0x1200 longer. Used just for the cases that grow in place.
        const std::size_t growth = AlignUp(resources.virtualSize, 0x200) - oldResources.sizeOfRawData;

        switch (test.expect) {
        case Expect::SameSize:
            EXPECT_EQ(written.size(), image.size());
            // The same header offset means the same section header was reused, whatever its name.
            EXPECT_EQ(resources.headerOffset, oldResources.headerOffset);
            break;
        case Expect::GrowsInPlace:
        case Expect::RelocationsMove:
            EXPECT_EQ(resources.headerOffset, oldResources.headerOffset);
            EXPECT_EQ(written.size(), image.size() + growth);
            break;
        case Expect::Appended: {
            ASSERT_EQ(after.sections.size(), before.sections.size() + 1);
            EXPECT_EQ(resources.headerOffset, after.sections.back().headerOffset);
            const PeSection& retired = after.sections[1];
            EXPECT_EQ(std::string(retired.name, 8), ".oldrsrc");
            EXPECT_EQ(retired.virtualAddress, oldResources.virtualAddress);
            EXPECT_EQ(retired.MappedExtent(0x1000), oldResources.MappedExtent(0x1000));  // its addresses stay
            EXPECT_EQ(retired.sizeOfRawData, 0u);                                        // no dead copy
            // The new raw data is added and that of the retired section is taken out, so the file
            // grows by the difference.
            EXPECT_EQ(written.size(), image.size() + resources.sizeOfRawData - oldResources.sizeOfRawData);
            break;
        }
        }
        // Every other section keeps its bytes and, but for the relocations, its address.
        for (std::size_t i = 0; i < before.sections.size(); ++i) {
            // Index 1 is .rsrc in each of these layouts and was checked above.
            if (i == 1) continue;
            std::string name(before.sections[i].name, strnlen(before.sections[i].name, 8));
            SCOPED_TRACE(name);
            EXPECT_TRUE(std::ranges::equal(RawBytes(written, after.sections[i]), RawBytes(image, before.sections[i])));
            // Raw data may shift to make room, but by multiples of the file alignment.
            EXPECT_EQ(after.sections[i].pointerToRawData % 0x200, 0u);
            if (test.expect == Expect::RelocationsMove && name == ".reloc") {
                EXPECT_EQ(after.sections[i].virtualAddress, AlignUp(0x2000 + resources.virtualSize, 0x1000));
                EXPECT_EQ(after.Directory(kRelocationDirectory).rva, after.sections[i].virtualAddress);
            } else {
                EXPECT_EQ(after.sections[i].virtualAddress, before.sections[i].virtualAddress);
            }
        }
        EXPECT_EQ(std::string(written.end() - 7, written.end()), "OVERLAY");
    }
}

TEST(PeWriter, FailsClearlyWithoutRoomForASectionHeader) {
    TestPe layout;  // five section headers fill the headers up to the first section: no room for a sixth
    // In PE32 the fixed headers and directories take 312 bytes; five section headers of 40 bring
    // that to 512, exactly the 0x200 where the first section's data begins.
    for (std::uint32_t i = 1; i <= 5; ++i) layout.sections.push_back({".s" + std::to_string(i), 0x1000 * i, Text("x")});
    std::vector<std::uint8_t> image = BuildPe(layout);
    // Catches the error by hand because the message is checked as well as the type.
    try {
        ReplacePeResources(image, SmallList());
        FAIL() << "no error";
    } catch (const FormatError& error) {
        EXPECT_NE(std::string(error.what()).find("no room for another section header"), std::string::npos);
    }
    // Removing nothing from a file without resources needs no room: the file stays as it is.
    EXPECT_EQ(ReplacePeResources(image, {}), image);
}

TEST(PeWriter, DropsTheSignatureAndKeepsTheRestOfTheOverlay) {
    TestPe layout;
    layout.sections.push_back({".text", 0x1000, Text("code"), 0, kCodeSection});
    layout.overlay = Text("APPENDED");  // 8 bytes: the certificate table that follows is 8-aligned
    std::vector<std::uint8_t> certificate(24, 0xCE);
    layout.overlay.insert(layout.overlay.end(), certificate.begin(), certificate.end());
    // For this directory the address field is a file offset, not an RVA: headers 0x200, .text
    // 0x200 and the 8 bytes of "APPENDED" put the certificate at 0x408.
    layout.directories.push_back({kCertificateDirectory, {0x400 + 8, 24}});
    std::vector<std::uint8_t> image = BuildPe(layout);

    std::vector<std::uint8_t> written = ReplacePeResources(image, SmallList());
    PeHeaders headers = ParsePeHeaders(written);
    // The signature covers the old content and cannot match after a rewrite, so its entry is
    // cleared and its bytes are removed.
    EXPECT_EQ(headers.Directory(kCertificateDirectory).rva, 0u);
    EXPECT_EQ(headers.Directory(kCertificateDirectory).size, 0u);
    // "APPENDED" stood before the certificate; finding it at the very end shows that the
    // certificate's bytes are gone and the rest of the overlay stayed.
    EXPECT_EQ(std::string(written.end() - 8, written.end()), "APPENDED");
    EXPECT_EQ(ReadPeResources(written), SmallList());
}

TEST(PeWriter, EmptyListLeavesAnEmptyRoot) {
    for (const char* file : {"fixture32.dll", "fixture64.exe"}) {
        std::vector<std::uint8_t> written = ReplacePeResources(FileBytes(FixturePath(file)), {});
        EXPECT_TRUE(ReadPeResources(written).empty());
        // 16 bytes are a resource directory table without entries. The directory still points to a
        // section, as ExpectConsistentHeaders requires.
        EXPECT_EQ(ParsePeHeaders(written).Directory(kResourceDirectory).size, 16u);
        ExpectConsistentHeaders(written);
    }
}

TEST(PeWriter, WineCorpusRoundTrips) {
    std::size_t checked = 0;
    for (const char* folder : {KESTRAND_WINE_CORPUS64, KESTRAND_WINE_CORPUS32}) {
        auto files = CorpusFiles(folder, 24);
        if (files.empty()) {
            std::printf("corpus folder %s is absent\n", folder);
            continue;
        }
        checked += files.size();
        for (const auto& file : files) {
            SCOPED_TRACE(file.string());
            std::vector<std::uint8_t> image = FileBytes(file);
            std::vector<RawResource> list = ReadPeResources(image);
            std::vector<std::uint8_t> written = ReplacePeResources(image, list);
            // Compared with the list as first read, without a second rewrite as reference, so
            // contents and order both have to survive.
            EXPECT_EQ(ReadPeResources(written), list);
            ExpectConsistentHeaders(written);
        }
    }
    // Reports a skip instead of a pass when no module was examined; one folder with usable files
    // is enough for the test to count.
    if (checked == 0) GTEST_SKIP() << "neither corpus folder of Wine's modules is present";
}
