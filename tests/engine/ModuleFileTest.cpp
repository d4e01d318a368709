// Module files built by the toolchain: reading in resource-directory order, the FileName rules,
// and writing back (under Wine through the resource API, natively through the portable writer).
#include <gtest/gtest.h>

#include <filesystem>

#include "ByteReader.h"
#include "ByteWriter.h"
#include "EngineTestSupport.h"
#include "Errors.h"
#include "ModuleBackend.h"
#include "PeHeaders.h"
#include "ResourceMessages.h"
#include "ResourceModule.h"
#include "ResourceVersion.h"
#include "SmallKinds.h"

namespace kestrand {
namespace {

using test::Bytes;
using test::FileBytes;
using test::Listing;

TResourceId Num(std::uint16_t n) { return TResourceId(n); }

// Named types and names first in code-unit order, then numbers ascending; languages ascending.
constexpr const char* kFixtureListing =
    "MYDATA/CONFIG/1033:10\n"
    "6/1/1033:40\n"
    "6/2/1033:44\n"
    "6/4/1033:42\n"
    "9/5/1033:8\n"
    "10/DESCRIPTION/1033:15\n"
    "10/NOTES/1033:11\n"
    "10/PACKAGEINFO/1033:29\n"
    "10/1/1033:3\n"
    "10/7/1031:7\n"
    "10/7/1033:7\n"
    "16/1/1033:";

std::string Text(const TResource& r) {
    auto bytes = r.Data()->Bytes();
    return {bytes.begin(), bytes.end()};
}

TEST(ModuleFile, ListsResourcesInDirectoryOrderWithTheirKinds) {
    test::ScratchFolder folder;
    TResourceModule module;
    int added = 0;
    module.SetOnAddResource([&](TResourceModule&, TResource&) { ++added; });
    module.SetFileName(CopyFixture(folder, "engine.dll", "engine.dll"));

    ASSERT_EQ(module.ResourceCount(), 14u);
    EXPECT_EQ(added, 14);
    EXPECT_EQ(Listing(module).substr(0, std::string(kFixtureListing).size()), kFixtureListing) << Listing(module);
    EXPECT_EQ(module.ResourceAt(12).ResourceType(), Num(241));
    EXPECT_EQ(module.ResourceAt(13).ResourceType(), Num(300));

    // Each language has its own bytes.
    EXPECT_EQ(Text(module.ResourceAt(9)), "deutsch");
    EXPECT_EQ(Text(module.ResourceAt(10)), "english");

    for (std::size_t i : {1, 2, 3}) EXPECT_NE(dynamic_cast<TStringsResource*>(&module.ResourceAt(i)), nullptr);
    EXPECT_NE(dynamic_cast<TVersionInfoResource*>(&module.ResourceAt(11)), nullptr);
    EXPECT_NE(dynamic_cast<TAcceleratorResource*>(&module.ResourceAt(4)), nullptr);
    EXPECT_NE(dynamic_cast<TDescriptionResource*>(&module.ResourceAt(5)), nullptr);
    auto* package = dynamic_cast<TPackageResource*>(&module.ResourceAt(7));
    ASSERT_NE(package, nullptr);
    EXPECT_EQ(package->PackageFlags(), 1u);
    ASSERT_EQ(package->Requires().Count(), 1u);
    EXPECT_EQ(package->Requires()[0], "corelib");
    ASSERT_EQ(package->Contains().Count(), 1u);
    EXPECT_EQ(package->Contains()[0], "Unit1");
    EXPECT_EQ(package->Contains().Value(0), 0x10);
    EXPECT_NE(dynamic_cast<TToolbarResource*>(&module.ResourceAt(12)), nullptr);
    EXPECT_EQ(typeid(module.ResourceAt(13)), typeid(TResource));
}

TEST(ModuleFile, FirstFreeStringBlockIsFoundFromTheFront) {
    test::ScratchFolder folder;
    TResourceModule module;
    module.SetFileName(CopyFixture(folder, "engine.dll", "engine.dll"));  // blocks 1, 2 and 4
    EXPECT_EQ(module.FirstFreeId<TStringsResource>(), 2);
    EXPECT_EQ(module.FindResourceById<TStringsResource>(3), &module.ResourceAt(3));
    EXPECT_EQ(module.FindResourceById<TStringsResource>(4), nullptr);
    EXPECT_TRUE(module.IsIdFree<TMessagesResource>(0));
    module.SetFileName(CopyFixture(folder, "bare.dll", "bare.dll"));
    EXPECT_EQ(module.FirstFreeId<TStringsResource>(), 0);
}

TEST(ModuleFile, SameFileNameReadsOnceAndANewOneReplacesTheList) {
    test::ScratchFolder folder;
    const std::string dll = CopyFixture(folder, "engine.dll", "engine.dll");
    const std::string bare = CopyFixture(folder, "bare.dll", "bare.dll");
    TResourceModule module;
    int added = 0;
    int deleted = 0;
    module.SetOnAddResource([&](TResourceModule&, TResource&) { ++added; });
    module.SetOnDeleteResource([&](TResourceModule&, TResource&) { ++deleted; });

    module.SetFileName(dll);
    TResource* first = &module.ResourceAt(0);
    module.SetFileName(dll);
    EXPECT_EQ(added, 14);
    EXPECT_EQ(deleted, 0);
    EXPECT_EQ(&module.ResourceAt(0), first);

    module.SetFileName(bare);  // a module without resources: an empty list, no error
    EXPECT_EQ(deleted, 14);
    EXPECT_EQ(module.ResourceCount(), 0u);
    EXPECT_EQ(module.FileName(), bare);
}

TEST(ModuleFile, UnreadableModuleRaisesWithTheNewNameAndAnEmptyList) {
    test::ScratchFolder folder;
    const std::string notAModule = (folder.Path() / "text.dll").string();
    test::WriteBytes(notAModule, Bytes("this is no module"));
    TResourceModule module;
    module.SetFileName(CopyFixture(folder, "engine.dll", "engine.dll"));
    for (const std::string& path : {notAModule, (folder.Path() / "absent.dll").string()}) {
        EXPECT_THROW(module.SetFileName(path), Error) << path;
        EXPECT_EQ(module.FileName(), path);
        EXPECT_EQ(module.ResourceCount(), 0u);
    }
}

TEST(ModuleFile, SaveThenReopenGivesTheSameResources) {
    test::ScratchFolder folder;
    const std::string dll = CopyFixture(folder, "engine.dll", "engine.dll");
    std::string before;
    std::vector<std::string> contents;
    {
        TResourceModule module;
        module.SetFileName(dll);
        before = Listing(module);
        for (std::size_t i = 0; i < module.ResourceCount(); ++i) {
            module.ResourceAt(i).RecordUndo("edit");
            contents.push_back(Text(module.ResourceAt(i)));
        }
        module.SaveResources();
        for (std::size_t i = 0; i < module.ResourceCount(); ++i) EXPECT_FALSE(module.ResourceAt(i).CanUndo());
        EXPECT_EQ(Listing(module), before);  // the list itself stays as it was
    }
    TResourceModule reopened;
    reopened.SetFileName(dll);
    EXPECT_EQ(Listing(reopened), before);
    for (std::size_t i = 0; i < reopened.ResourceCount(); ++i)
        EXPECT_EQ(Text(reopened.ResourceAt(i)), contents[i]) << i;
}

// Natively the resources refer to the opened file's bytes until changed: a change copies only
// that resource's bytes, and the others stay readable after a save replaced the file.
TEST(ModuleFile, ChangedBytesAreCopiedAndTheRestStayReadableAfterSaves) {
    test::ScratchFolder folder;
    const std::string dll = CopyFixture(folder, "engine.dll", "engine.dll");
    TResourceModule module;
    module.SetFileName(dll);
    std::vector<std::string> contents;
    for (std::size_t i = 0; i < module.ResourceCount(); ++i) contents.push_back(Text(module.ResourceAt(i)));
    ASSERT_EQ(contents[10], "english");
    TMemoryStream& english = *module.ResourceAt(10).Data();
    english.SetPosition(0);
    const std::uint8_t capital[] = {'E'};
    english.Write(capital);
    contents[10] = "English";
    EXPECT_EQ(Text(module.ResourceAt(9)), "deutsch");

    module.SaveResources();
    module.SaveResources();  // again, from what the module kept after the first save replaced the file
    for (std::size_t i = 0; i < module.ResourceCount(); ++i) EXPECT_EQ(Text(module.ResourceAt(i)), contents[i]) << i;
    TResourceModule reopened;
    reopened.SetFileName(dll);
    ASSERT_EQ(reopened.ResourceCount(), contents.size());
    for (std::size_t i = 0; i < reopened.ResourceCount(); ++i)
        EXPECT_EQ(Text(reopened.ResourceAt(i)), contents[i]) << i;
}

// The save is made of the file that was read: a file another program put in its place since is
// refused and stays as that program left it. A module's own save does not count as a change.
TEST(ModuleFile, ASaveRefusesAFileThatAnotherProgramPutInItsPlace) {
    test::ScratchFolder folder;
    const std::string dll = CopyFixture(folder, "engine.dll", "engine.dll");
    const std::string other = CopyFixture(folder, "bare.dll", "other.dll");
    const std::vector<std::uint8_t> otherBytes = FileBytes(other);
    TResourceModule module;
    module.SetFileName(dll);
    module.SaveResources();
    std::filesystem::rename(other, dll);
    try {
        module.SaveResources();
        ADD_FAILURE() << "the save went ahead";
    } catch (const Error& error) {
        EXPECT_NE(error.Message().find("another program"), std::string::npos) << error.Message();
    }
    EXPECT_EQ(FileBytes(dll), otherBytes);
}

TEST(ModuleFile, SaveWritesChangesAndDropsWhatLeftTheList) {
    test::ScratchFolder folder;
    const std::string dll = CopyFixture(folder, "engine.dll", "engine.dll");
    {
        TResourceModule module;
        module.SetFileName(dll);
        module.ResourceAt(8).Data()->Assign(Bytes("changed bytes"));  // RCDATA 1
        module.ResourceAt(9).SetLanguageId(0x40C);                    // RCDATA 7, German -> French
        module.ResourceAt(10).Data()->Clear();                        // RCDATA 7, English: removed
        module.DeleteResource(module.ResourceAt(0));                  // the named type
        // Not listed: not written, even though it shares a listed resource's bytes.
        auto beside = TResource::CreateNew(&module, Num(99), Num(10));
        beside->SetData(module.ResourceAt(7).Data());
        module.SaveResources();
    }
    TResourceModule reopened;
    reopened.SetFileName(dll);
    const std::string listing = Listing(reopened);
    EXPECT_EQ(listing.find("MYDATA"), std::string::npos) << listing;
    EXPECT_EQ(listing.find("/99/"), std::string::npos) << listing;
    EXPECT_NE(listing.find("10/1/1033:13\n10/7/1036:7\n16/"), std::string::npos) << listing;
    ASSERT_EQ(reopened.ResourceCount(), 12u);
}

TEST(ModuleFile, EmptyListLeavesNoResources) {
    test::ScratchFolder folder;
    const std::string dll = CopyFixture(folder, "engine.dll", "engine.dll");
    {
        TResourceModule module;
        module.SetFileName(dll);
        module.Clear();
        module.SaveResources();
    }
    TResourceModule reopened;
    reopened.SetFileName(dll);
    EXPECT_EQ(reopened.ResourceCount(), 0u);
}

TEST(ModuleFile, RefusedSavesLeaveTheFileUntouched) {
    test::ScratchFolder folder;
    const std::string dll = CopyFixture(folder, "engine.dll", "engine.dll");
    const std::string res = CopyFixture(folder, "engine.res", "engine.res");
    const auto dllBytes = FileBytes(dll);
    const auto resBytes = FileBytes(res);

    TResourceModule module;
    module.SetFileName(dll);
    module.ResourceAt(8).RecordUndo("edit");
    module.ResourceAt(8).Data()->Assign(Bytes("changed"));
    {
        UpdateApiAvailabilityOverride noUpdates(false);
        EXPECT_FALSE(UpdateApiAvailable());
        try {
            module.SaveResources();
            FAIL() << "saved without update functions";
        } catch (const Error& e) {
            EXPECT_EQ(e.Message(), "The operating system does not support updating resources in modules");
        }
    }
    EXPECT_TRUE(UpdateApiAvailable());
    EXPECT_EQ(FileBytes(dll), dllBytes);
    EXPECT_TRUE(module.ResourceAt(8).CanUndo());

    // A resource file is no module: the update refuses it.
    TResourceModule fromRes;
    fromRes.SetFileName(res);
    EXPECT_THROW(fromRes.SaveResources(), Error);
    EXPECT_EQ(FileBytes(res), resBytes);
}

// Points the data entry of the first resource of numbered type `type` far outside the image: the
// directory breaks there, after the types before it have been read.
void BreakFirstResourceOfType(std::vector<std::uint8_t>& image, std::uint16_t type) {
    const PeHeaders headers = ParsePeHeaders(image);
    const PeDataDirectory resources = headers.Directory(kResourceDirectory);
    const PeSection* section = headers.SectionOfRva(resources.rva);
    ASSERT_NE(section, nullptr);
    const std::size_t base = section->pointerToRawData + (resources.rva - section->virtualAddress);
    using namespace pefield;
    ByteReader directory(image);
    auto u32At = [&](std::size_t at) {
        directory.Seek(at);
        return directory.U32();
    };
    // The target of a table's first entry: the next level's table.
    auto firstChild = [&](std::size_t table) {
        return u32At(base + table + kTableHeaderSize + kEntryTarget) & ~kEntryHighBit;
    };
    directory.Seek(base + kTableNamedCount);
    const std::size_t rootEntries = std::size_t{directory.U16()} + directory.U16();
    for (std::size_t i = 0; i < rootEntries; ++i) {
        const std::size_t entry = base + kTableHeaderSize + kTableEntrySize * i;
        if (u32At(entry + kEntryName) != type) continue;
        const std::size_t names = u32At(entry + kEntryTarget) & ~kEntryHighBit;
        const std::size_t dataEntry = base + firstChild(firstChild(names));
        ByteWriter(image).U32At(dataEntry + kDataEntryRva, 0x7FF0F0F0);
        return;
    }
    FAIL() << "no resource of type " << type;
}

TEST(ModuleFile, AnOpenThatStoppedRefusesToSaveUntilAnOpenCompletes) {
    test::ScratchFolder folder;
    const std::string broken = (folder.Path() / "broken.dll").string();
    const std::string whole = CopyFixture(folder, "engine.dll", "whole.dll");
    std::vector<std::uint8_t> image = FileBytes(whole);
    BreakFirstResourceOfType(image, 16);  // the version resource, after eleven others
    test::WriteBytes(broken, image);

    TResourceModule module;
    EXPECT_THROW(module.SetFileName(broken), Error);
    // What was read stays listed: both readers hand over the eleven resources before the version
    // resource.
    EXPECT_EQ(module.ResourceCount(), 11u) << Listing(module);
    try {
        module.SaveResources();
        FAIL() << "saved the part of a module that was read";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.Message()).find("only part of its resources"), std::string::npos) << e.Message();
        EXPECT_NE(std::string(e.Message()).find("a new module"), std::string::npos) << e.Message();
    }
    EXPECT_EQ(FileBytes(broken), image);

    // The advice works: with the file mended, the same FileName again reads nothing and the
    // refusal stays, while a new module reads it whole and saves.
    test::WriteBytes(broken, FileBytes(whole));
    module.SetFileName(broken);
    EXPECT_THROW(module.SaveResources(), Error);
    TResourceModule fresh;
    fresh.SetFileName(broken);
    EXPECT_EQ(fresh.ResourceCount(), 14u);
    fresh.SaveResources();

    module.SetFileName(whole);
    module.ResourceAt(8).Data()->Assign(Bytes("saved"));
    module.SaveResources();
    TResourceModule reopened;
    reopened.SetFileName(whole);
    EXPECT_EQ(Text(reopened.ResourceAt(8)), "saved");
}

// A type or a name that the ANSI code page cannot hold. The Windows builds reach resources
// through the A-calls, which hand such a name out changed ("OTYPE") and then cannot find it: the
// open stops with an error that names it, and a save (which would delete it) is refused. The
// portable reader takes names as UTF-16 and reads everything.
TEST(ModuleFile, NamesOutsideTheCodePageStopTheOpenOrAreReadWhole) {
    struct Case {
        const char* fixture;
        std::size_t listedBeforeTheError;
        const char* named;
        std::size_t all;
    };
    const Case cases[] = {
        {"outside-type.dll", 1, "TYPE\" (its name may hold characters that the system's code page cannot show", 3},
        {"outside-name.dll", 0, "NAME\" of type 10 (its name may hold characters", 2},
        // Read by the look-alike name, the second type would be the first one again, and a save
        // would keep only one of them.
        {"outside-lookalike.dll", 1, "two names read the same", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fixture);
        test::ScratchFolder folder;
        const std::string dll = CopyFixture(folder, c.fixture, c.fixture);
        const std::vector<std::uint8_t> before = FileBytes(dll);
        TResourceModule module;
#ifdef _WIN32
        try {
            module.SetFileName(dll);
            ADD_FAILURE() << "the open completed:\n" << Listing(module);
        } catch (const Error& e) {
            EXPECT_NE(e.Message().find(c.named), std::string::npos) << e.Message();
        }
        EXPECT_EQ(module.ResourceCount(), c.listedBeforeTheError) << Listing(module);
        EXPECT_THROW(module.SaveResources(), Error);
        EXPECT_EQ(FileBytes(dll), before);
#else
        module.SetFileName(dll);
        ASSERT_EQ(module.ResourceCount(), c.all) << Listing(module);
        const std::string listed = Listing(module);
        EXPECT_NE(listed.find("\u03A9"), std::string::npos) << listed;
        module.SaveResources();
        TResourceModule reopened;
        reopened.SetFileName(dll);
        EXPECT_EQ(Listing(reopened), listed);
#endif
    }
}

}  // namespace
}  // namespace kestrand
