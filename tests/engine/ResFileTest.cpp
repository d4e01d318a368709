// The 32-bit resource file reader: a file made by the resource compiler, and damaged entries
// that must neither be read beyond the file nor stop the reading from moving on.
#include <gtest/gtest.h>

#include "ByteWriter.h"
#include "EngineTestSupport.h"
#include "Errors.h"
#include "ResFile.h"
#include "ResourceModule.h"
#include "SmallKinds.h"

namespace kestrand {
namespace {

using test::AppendResEntry;
using test::Bytes;
using test::ResFileStart;

// Checks how a resource file image is split into entries, and how a module behaves when it loads
// such a file. Most tests build the image in memory, starting with ResFileStart and adding entries
// with AppendResEntry, and collect what ReadResFileEntries hands to its callback. The others put a
// file on disk and load it through TResourceModule::SetFileName, which turns the entries into
// resources. Both paths keep the same rule: entries arrive in file order, and those handed over
// before an error stay valid.
TResourceId Num(std::uint16_t n) { return TResourceId(n); }
TResourceId Named(const char16_t* name) { return TResourceId(std::u16string(name)); }

// Each entry's data is a view into the file bytes, not a copy, so the caller's buffer must outlive
// the returned vector wherever the data is read.
std::vector<ResFileEntry> ReadAll(std::span<const std::uint8_t> file) {
    std::vector<ResFileEntry> entries;
    ReadResFileEntries(file, [&](const ResFileEntry& e) { entries.push_back(e); });
    return entries;
}

TEST(ResFile, CompilerOutputListsInFileOrderWithHeaderFields) {
    test::ScratchFolder folder;
    TResourceModule module;
    int added = 0;
    // The handler is set before SetFileName because loading raises the event once for each
    // resource; set later, it would count nothing.
    module.SetOnAddResource([&](TResourceModule&, TResource&) { ++added; });
    module.SetFileName(CopyFixture(folder, "engine.res", "Engine.res"));  // lower-case extension too

    // The compiler writes its entries sorted by type: the named one first.
    ASSERT_EQ(module.ResourceCount(), 14u);
    EXPECT_EQ(added, 14);
    const TResource& first = module.ResourceAt(0);
    EXPECT_EQ(first.ResourceType(), Named(u"MYDATA"));
    EXPECT_EQ(first.ResourceName(), Named(u"CONFIG"));
    EXPECT_EQ(first.MemoryFlags(), 0x1030);
    EXPECT_EQ(first.LanguageId(), 0x409);
    auto bytes = first.Data()->Bytes();
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "named type");
    // Printing the name of the resource found at index 7 shows at once whether a failure comes
    // from a changed order or from a wrong kind.
    EXPECT_NE(dynamic_cast<const TPackageResource*>(&module.ResourceAt(7)), nullptr) << module.ResourceAt(7).NameText();
}

TEST(ResFile, HeaderFieldsAndNamesComeFromEachEntry) {
    std::vector<std::uint8_t> file = ResFileStart();
    // The two names take 14 and 8 bytes after the 8 bytes of sizes, so they end at 30, and the
    // fixed fields start at 32, the next multiple of 4. The field values checked below have no
    // bytes in common, so a misplaced read would show.
    AppendResEntry(file, {Named(u"MYTYPE"), Named(u"Odd"), Bytes("abc"), 0x407});
    AppendResEntry(file, {Num(10), Num(5), {}, 0x409});  // empty, but not the start marker
    const auto entries = ReadAll(file);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].type, Named(u"MYTYPE"));
    EXPECT_EQ(entries[0].name, Named(u"Odd"));
    EXPECT_EQ(entries[0].languageId, 0x407);
    EXPECT_EQ(entries[0].memoryFlags, 0x1030);
    EXPECT_EQ(entries[0].dataVersion, 0x11223344u);
    EXPECT_EQ(entries[0].version, 0x55667788u);
    EXPECT_EQ(entries[0].characteristics, 0x99AABBCCu);
    EXPECT_EQ(entries[0].data.size(), 3u);
    EXPECT_EQ(entries[1].name, Num(5));
    EXPECT_TRUE(entries[1].data.empty());
}

TEST(ResFile, HeaderSizeLocatesTheData) {
    // A header longer than its fields, ending off a multiple of 4: the data starts HeaderSize
    // bytes in, and the next entry at the next multiple of 4 after the data.
    std::vector<std::uint8_t> file = ResFileStart();
    // The header fields with two numeric ids take 32 bytes, so 34 leaves two extra. The data then
    // covers bytes 34 to 37 of the entry, and the next entry starts at 40, counted from the start
    // of this one.
    AppendResEntry(file, {Num(10), Num(1), Bytes("DATA"), 0x409, 34});
    AppendResEntry(file, {Num(10), Num(2), Bytes("next"), 0x409});
    const auto entries = ReadAll(file);
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(std::string(entries[0].data.begin(), entries[0].data.end()), "DATA");
    EXPECT_EQ(std::string(entries[1].data.begin(), entries[1].data.end()), "next");
}

TEST(ResFile, DamagedEntriesRaiseAfterTheWholeOnes) {
    struct Case {
        const char* what;
        std::function<void(std::vector<std::uint8_t>&)> damage;
    };
    // Overwrites four bytes in place. In an entry, offset 0 holds the data size and offset 4 the
    // header size.
    auto setU32 = [](std::vector<std::uint8_t>& file, std::size_t at, std::uint32_t value) {
        ByteWriter(file).U32At(at, value);
    };
    // The undamaged entry has a 44-byte header and 8 bytes of data, 52 in all. A data size of
    // 0xFFFFFFFF plus 44 would wrap to 43 in 32 bits and seem to fit, so that case needs a check
    // that cannot overflow.
    const Case cases[] = {
        {"data past the end", [&](auto& f) { setU32(f, 0, 100); }},
        {"data size near 4 GiB", [&](auto& f) { setU32(f, 0, 0xFFFFFFFF); }},
        {"header past the end", [&](auto& f) { setU32(f, 4, 0x7FFFFFF0); }},
        {"header size smaller than its fields", [&](auto& f) { setU32(f, 4, 24); }},
        {"header size zero", [&](auto& f) { setU32(f, 4, 0); }},
        {"name without terminator",
         [&](auto& f) {
             // Eight bytes of sizes and four of type leave six for the name, the three characters
             // DAM. With the sizes set to 0 and 18 the entry fits the file exactly, so only the
             // search for the name's terminator can find the damage.
             f.resize(18);  // the header ends inside the name
             setU32(f, 0, 0);
             setU32(f, 4, 18);
         }},
        {"entry cut after its sizes", [&](auto& f) { f.resize(12); }},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> file = ResFileStart();
        AppendResEntry(file, {Num(10), Num(1), Bytes("whole"), 0x409});
        // The damaged entry is built in a buffer of its own so that the offsets used by the damage
        // functions count from its first byte.
        std::vector<std::uint8_t> damaged;
        AppendResEntry(damaged, {Num(10), Named(u"DAMAGED"), Bytes("12345678"), 0x409});
        c.damage(damaged);
        while (file.size() % 4 != 0) file.push_back(0);
        // The zeros added before this put the damaged entry on a multiple of 4, where the reader
        // looks for it after the 5 data bytes of the whole one.
        file.insert(file.end(), damaged.begin(), damaged.end());

        // Declared outside the throwing call, so that what was handed over before the exception
        // can still be checked.
        std::vector<ResFileEntry> entries;
        EXPECT_THROW(ReadResFileEntries(file, [&](const ResFileEntry& e) { entries.push_back(e); }), FormatError)
            << c.what;
        ASSERT_EQ(entries.size(), 1u) << c.what;
        EXPECT_EQ(entries[0].name, Num(1));
    }
}

TEST(ResFile, ShortTailAndEmptyFileGiveNothing) {
    EXPECT_TRUE(ReadAll({}).empty());
    EXPECT_TRUE(ReadAll(ResFileStart()).empty());
    std::vector<std::uint8_t> file = ResFileStart();
    file.insert(file.end(), 8, 0xFF);  // offset + 8 is not below the size: ignored
    EXPECT_TRUE(ReadAll(file).empty());
}

TEST(ResFile, ModuleKeepsWhatWasReadBeforeTheDamage) {
    test::ScratchFolder folder;
    std::vector<std::uint8_t> file = ResFileStart();
    AppendResEntry(file, {Num(10), Num(1), Bytes("whole"), 0x409});
    AppendResEntry(file, {Num(10), Num(2), Bytes("cut off"), 0x409});
    // Three bytes are more than the single padding byte that 7 bytes of data could need, so real
    // data is lost either way.
    file.resize(file.size() - 3);
    const auto path = folder.Path() / "damaged.DCR";
    test::WriteBytes(path, file);

    TResourceModule module;
    EXPECT_THROW(module.SetFileName(path.string()), FormatError);
    // The file name is set even though loading failed, so it alone does not tell whether the list
    // is complete.
    EXPECT_EQ(module.FileName(), path.string());
    ASSERT_EQ(module.ResourceCount(), 1u);
    EXPECT_EQ(module.ResourceAt(0).ResourceName(), Num(1));
}

// A file that cannot be opened is a SystemError, unlike damaged content, which is a FormatError.
// The module still takes the new name.
TEST(ResFile, MissingFileRaisesAndLeavesTheListEmpty) {
    test::ScratchFolder folder;
    TResourceModule module;
    const std::string path = (folder.Path() / "absent.res").string();
    EXPECT_THROW(module.SetFileName(path), SystemError);
    EXPECT_EQ(module.FileName(), path);
    EXPECT_EQ(module.ResourceCount(), 0u);
}

}  // namespace
}  // namespace kestrand
