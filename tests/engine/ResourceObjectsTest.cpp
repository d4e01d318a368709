// Resource objects on a module without a file: names, undo and redo, events, kind selection,
// searching by id, the package view and counted strings.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <typeinfo>

#include "EngineTestSupport.h"
#include "EngineTexts.h"
#include "Errors.h"
#include "ResourceMessages.h"
#include "ResourceModule.h"
#include "SmallKinds.h"
#include "TextTableCodec.h"

namespace kestrand {
namespace {

using test::Bytes;

// Exercises resources both listed in a module, through CreateResource, AddResource or InsertNew,
// and standing alone with only a pointer to it. Changes made through a resource are reported by
// the module's handlers, which Count connects to an EventCounts. Names, data and language pass
// through a history of records that Undo and Redo walk, while the package kind also keeps lists
// decoded from its data. The last tests feed hand-made bytes to the package decoder and to the
// counted string functions.
TResourceId Num(std::uint16_t n) { return TResourceId(n); }
TResourceId Named(const char16_t* name) { return TResourceId(std::u16string(name)); }

// The pointers in deletedResources are there to be compared by address; the objects behind them
// may already be gone.
struct EventCounts {
    int added = 0;
    int changed = 0;
    int deleted = 0;
    std::vector<TResource*> deletedResources;
};

// The handlers keep references to module and counts. Several tests declare counts after the
// module, so it is destroyed first; this works because a module raises no events while it is being
// destroyed.
void Count(TResourceModule& module, EventCounts& counts) {
    module.SetOnAddResource([&](TResourceModule& sender, TResource& r) {
        EXPECT_EQ(&sender, &module);
        EXPECT_EQ(r.Module(), &module);
        ++counts.added;
    });
    module.SetOnChangeResource([&](TResourceModule&, TResource&) { ++counts.changed; });
    module.SetOnDeleteResource([&](TResourceModule&, TResource& r) {
        ++counts.deleted;
        counts.deletedResources.push_back(&r);
    });
}

// Copies the whole stream by its length, so zero bytes stay in the text and the stream position
// plays no part.
std::string Text(const TResource& r) {
    auto bytes = r.Data()->Bytes();
    return {bytes.begin(), bytes.end()};
}

TEST(ResourceNames, NameTextPadsNumbersToThreeDigitsAndShowsNames) {
    TResourceModule module;
    // Three digits is a minimum width, not a limit: 7 becomes 007, but 1234 keeps its four digits.
    const std::pair<TResourceId, const char*> cases[] = {
        {Num(0), "000"}, {Num(7), "007"}, {Num(42), "042"}, {Num(1234), "1234"}, {Named(u"Zeta"), "Zeta"}};
    for (const auto& [name, expected] : cases) {
        TRCDataResource r(&module, name, {});
        EXPECT_EQ(r.NameText(), expected);
    }
}

// Text made only of digits with a value up to 65535 becomes a number, however many zeros lead it.
// Everything else stays a name, including 65536, which does not fit 16 bits, and text with a sign,
// a space or a hex prefix. Reading the digits must therefore not wrap: 65536 cut to 16 bits would
// turn into number 0.
TEST(ResourceNames, AssignNameFromTextTellsNumbersFromNames) {
    TResourceModule module;
    const std::pair<const char*, TResourceId> cases[] = {
        {"007", Num(7)},
        {"65535", Num(65535)},
        {"000000000000000000001", Num(1)},
        {"65536", Named(u"65536")},
        {"99999999999999999999999", Named(u"99999999999999999999999")},
        {"", Named(u"")},
        {"-1", Named(u"-1")},
        {"+1", Named(u"+1")},
        {" 1", Named(u" 1")},
        {"0x10", Named(u"0x10")},
        {"Main", Named(u"Main")},
    };
    for (const auto& [text, expected] : cases) {
        TRCDataResource r(&module, Num(1), {});
        r.AssignNameFromText(text);
        EXPECT_EQ(r.ResourceName(), expected) << '"' << text << '"';
    }
}

// For a string table the text is the id of a string, while the resource name is the number of the
// block holding it: id / 16 + 1. So 12 gives 0 + 1 = 1, 16 gives 1 + 1 = 2, and 65535 gives 4095 +
// 1 = 4096.
TEST(ResourceNames, StringTableNamesAreBlocksOfSixteen) {
    TResourceModule module;
    for (const auto& [text, block] : {std::pair{"12", 1}, {"16", 2}, {"0", 1}, {"65535", 4096}}) {
        // Block 9 is none of the expected results, so a call that changed nothing would fail each
        // case.
        TStringsResource r(&module, Num(9), {});
        r.SetNameText(text);
        EXPECT_EQ(r.ResourceName(), Num(static_cast<std::uint16_t>(block))) << text;
    }
}

// SetNameText records the old state before it tries the new name, and the change event is raised
// even when the name is refused. A caller that catches the error therefore finds one more undo
// record although the name is the same.
TEST(ResourceNames, NonNumericNameForNumericKindRaisesButKeepsRecordAndNotifies) {
    TResourceModule module;
    EventCounts counts;
    Count(module, counts);
    TStringsResource r(&module, Num(3), {});
    try {
        r.SetNameText("ABC");
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.Message(), "String, Icon && Cursor resources must have numeric IDs");
    }
    EXPECT_EQ(r.ResourceName(), Num(3));
    EXPECT_TRUE(r.CanUndo());
    EXPECT_EQ(counts.changed, 1);
    // Takes back the record left by the refused name, which restores the state the resource
    // already has.
    r.Undo();
    EXPECT_FALSE(r.CanUndo());
}

// The new text is compared with the current NameText, not with the number it stands for. Equal
// text returns without a record or an event, so confirming an unchanged name does not fill the
// history.
TEST(ResourceNames, SettingTheCurrentNameTextRecordsNothing) {
    TResourceModule module;
    EventCounts counts;
    Count(module, counts);
    TRCDataResource r(&module, Num(7), {});
    r.SetNameText("007");
    EXPECT_FALSE(r.CanUndo());
    EXPECT_EQ(counts.changed, 0);
    r.SetNameText("7");  // a different text naming the same number is a change
    EXPECT_TRUE(r.CanUndo());
    EXPECT_EQ(counts.changed, 1);
}

TEST(ResourceHistory, UndoAndRedoRestoreNameDataAndLanguage) {
    TResourceModule module;
    EventCounts counts;
    Count(module, counts);
    TRCDataResource r(&module, Num(7), Bytes("abc"));
    // Setting the language neither records a state nor raises a change event, so the history is
    // still empty here.
    r.SetLanguageId(0x409);

    r.SetNameText("NEW");  // record 1: 007 / abc / 0x409
    // A record holds the state before the edit that follows it. It needs its own copy of the
    // bytes, because the next line changes the live stream in place.
    r.RecordUndo("edit");  // record 2: NEW / abc / 0x409
    r.Data()->Assign(Bytes("xyz"));
    r.SetLanguageId(0x407);

    // Restores record 2 and keeps the state being left (NEW, xyz, 0x407) for Redo, although no
    // RecordUndo call ever saved it.
    r.Undo();
    EXPECT_EQ(Text(r), "abc");
    EXPECT_EQ(r.LanguageId(), 0x409);
    EXPECT_EQ(r.ResourceName(), Named(u"NEW"));
    r.Undo();
    EXPECT_EQ(r.ResourceName(), Num(7));
    EXPECT_FALSE(r.CanUndo());
    EXPECT_TRUE(r.CanRedo());
    r.Undo();  // nothing left: nothing happens
    // One event comes from SetNameText and one from each of the two effective Undo calls.
    // RecordUndo, the direct changes to data and language, and the Undo with nothing left raise
    // none.
    EXPECT_EQ(counts.changed, 3);

    r.Redo();
    EXPECT_EQ(r.ResourceName(), Named(u"NEW"));
    // The second step forward reaches the state that the first Undo put aside, so the unrecorded
    // edit is not lost.
    r.Redo();
    EXPECT_EQ(Text(r), "xyz");
    EXPECT_EQ(r.LanguageId(), 0x407);
    EXPECT_FALSE(r.CanRedo());

    r.Undo();
    EXPECT_TRUE(r.CanRedo());
    // A new record starts a different line of changes, so the states kept for Redo are dropped.
    // Redoing them would overwrite the new edit.
    r.RecordUndo("another change");
    EXPECT_FALSE(r.CanRedo());
    r.ClearHistory();
    EXPECT_FALSE(r.CanUndo());
}

TEST(ResourceHistory, UndoRebuildsTheDecodedView) {
    TResourceModule module;
    // Four bytes of flags, a required count of 0 and a contained count of 1, then the one entry:
    // its flag byte 0x10, a skipped byte, the name U and its terminator.
    const std::uint8_t withUnit[] = {1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0x10, 0, 'U', 0};
    TPackageResource package(&module, withUnit);
    ASSERT_EQ(package.Contains().Count(), 1u);
    package.RecordUndo("edit");
    package.Data()->Assign(std::vector<std::uint8_t>(12, 0));
    package.DecodeData();
    // The twelve zero bytes are just the flags and two counts of 0, so the decoded lists become
    // empty.
    EXPECT_EQ(package.Contains().Count(), 0u);
    package.Undo();
    // No DecodeData call stands between Undo and this check, so Undo must decode the restored
    // bytes itself. Otherwise the package would hold the old data beside lists made from the new.
    ASSERT_EQ(package.Contains().Count(), 1u);
    EXPECT_EQ(package.Contains()[0], "U");
}

// After SetData both resources own the same stream, and a write through either shows in the other.
// Code that needs independent bytes must copy them instead of passing Data() on.
TEST(ResourceData, SetDataSharesTheStream) {
    TResourceModule module;
    TRCDataResource listed(&module, Num(1), Bytes("old"));
    TResource beside(&module, Num(1), {}, Num(16));
    beside.SetData(listed.Data());
    beside.Data()->Assign(Bytes("new"));
    EXPECT_EQ(Text(listed), "new");
    // The two owners are the resources themselves. Data() adds none, as it gives access to the
    // pointer without making another copy.
    EXPECT_EQ(listed.Data().use_count(), 2);
}

TEST(ResourceModuleEvents, AddChangeAndDeleteAreRaisedButNotWhileDestroying) {
    // Declared outside the block because it is read after the module is gone.
    EventCounts counts;
    {
        TResourceModule module;
        Count(module, counts);
        TResource* first = module.CreateResource(Num(10), Num(1), Bytes("a"), 0x409);
        TResource* second = module.CreateResource(Num(10), Num(2), Bytes("b"), 0x409);
        module.CreateResource(Num(10), Num(3), Bytes("c"), 0x409);
        EXPECT_EQ(counts.added, 3);
        // Resources are listed in the order of creation, so the second one is at index 1.
        EXPECT_EQ(&module.ResourceAt(1), second);

        second->Changed();
        EXPECT_EQ(counts.changed, 1);

        module.DeleteResource(*second);
        EXPECT_EQ(counts.deleted, 1);
        EXPECT_EQ(module.ResourceCount(), 2u);

        {
            // This object has a module but is not in its list, so its owner is the unique_ptr. Its
            // end raises no delete event, as the unchanged count after the block shows.
            auto unlisted = TResource::CreateNew(&module, Num(5));
            EXPECT_EQ(unlisted->Module(), &module);
        }
        EXPECT_EQ(counts.deleted, 1);

        module.Clear();
        // One event from DeleteResource and two from Clear, for the first and third resources. The
        // event for second came earlier and holds index 0 of deletedResources, so Clear starts at
        // index 1.
        EXPECT_EQ(counts.deleted, 3);
        EXPECT_EQ(counts.deletedResources[1], first);  // always the first one goes first
        // Leaves one resource in the list, so that the destructor has something to delete and its
        // silence can be seen in the count.
        module.CreateResource(Num(10), Num(4), Bytes("d"), 0x409);
    }
    EXPECT_EQ(counts.deleted, 3);
}

TEST(ResourceModuleList, IndexOutsideTheListRaises) {
    TResourceModule module;
    module.CreateResource(Num(10), Num(1), {}, 0);
    EXPECT_NO_THROW(module.ResourceAt(0));
    // The list has one entry, so index 1, equal to the count, is the smallest that must raise.
    EXPECT_THROW(module.ResourceAt(1), Error);
}

// InsertNew finds the module through the object itself, hands over ownership and returns a plain
// pointer that stays valid as long as the module keeps the resource. An object without a module
// has no list to go to and raises.
TEST(ResourceModuleList, InsertNewMovesTheObjectIntoTheList) {
    TResourceModule module;
    EventCounts counts;
    Count(module, counts);
    TWriteableResource* inserted = TWriteableResource::InsertNew(
        std::make_unique<TRCDataResource>(&module, Num(4), std::span<const std::uint8_t>{}));
    EXPECT_EQ(&module.ResourceAt(0), inserted);
    EXPECT_EQ(counts.added, 1);
    EXPECT_THROW(TWriteableResource::InsertNew(
                     std::make_unique<TRCDataResource>(nullptr, Num(4), std::span<const std::uint8_t>{})),
                 Error);

    TResourceModule other;
    // AddResource refuses an object that points to another module. Accepting it would leave the
    // list of one module holding a resource that names the other as its own.
    EXPECT_THROW(module.AddResource(std::make_unique<TRCDataResource>(&other, Num(4), std::span<const std::uint8_t>{})),
                 Error);
}

TEST(KindSelection, TypeAndNameChooseTheKind) {
    TResourceModule module;
    struct Case {
        TResourceId type;
        TResourceId name;
        std::string data;
        // A reference is enough here, since type_info objects live until the program ends.
        const std::type_info& kind;
        TResourceId resourceType;
    };
    // The type is looked at first, and for type 10 the name then picks a special kind. That match
    // is exact, so packageinfo in small letters stays plain RC data. The four bytes TPF0 alone do
    // not make a component either. Types without a class of their own become a plain TResource
    // that keeps its type.
    const Case cases[] = {
        {Num(9), Num(1), "", typeid(TAcceleratorResource), Num(9)},
        {Num(10), Num(1), "TPF0 and more", typeid(TRCDataResource), Num(10)},
        {Num(10), Named(u"PACKAGEINFO"), "", typeid(TPackageResource), Num(10)},
        {Num(10), Named(u"packageinfo"), "", typeid(TRCDataResource), Num(10)},
        {Num(10), Named(u"DESCRIPTION"), "x", typeid(TDescriptionResource), Num(10)},
        {Num(10), Named(u"FORM"), "TPF0", typeid(TRCDataResource), Num(10)},
        {Num(10), Named(u"NOTES"), "abc", typeid(TRCDataResource), Num(10)},
        {Num(241), Num(1), "", typeid(TToolbarResource), Num(241)},
        {Num(3), Num(1), "", typeid(TResource), Num(3)},
        {Num(24), Num(1), "", typeid(TResource), Num(24)},
        {Named(u"MYTYPE"), Num(1), "", typeid(TResource), Named(u"MYTYPE")},
    };
    for (const Case& c : cases) {
        TResource* r = module.CreateResource(c.type, c.name, Bytes(c.data), 0x407);
        // Compares the exact class. A dynamic_cast would also accept a class derived from the
        // expected one and hide a wrong choice.
        EXPECT_EQ(typeid(*r), c.kind) << c.type.ToNarrow() << '/' << c.name.ToNarrow();
        EXPECT_EQ(r->ResourceType(), c.resourceType);
        EXPECT_EQ(r->ResourceName(), c.name);
        EXPECT_EQ(r->LanguageId(), 0x407);
        EXPECT_EQ(Text(*r), c.data);
    }
    // The kinds of the version and text units keep their type, whichever class builds them.
    for (std::uint16_t type : {6, 11, 16}) {
        EXPECT_EQ(module.CreateResource(Num(type), Num(1), {}, 0)->ResourceType(), Num(type));
    }
}

// CreateNew of each kind makes that kind, with its type, unlisted and without data; the kind that
// needs data (a streamed component) refuses, as its constructor does.
TEST(KindSelection, CreateNewMakesTheObjectOfItsOwnKindAndType) {
    TResourceModule module;
    struct Case {
        std::function<std::unique_ptr<TResource>()> create;
        const std::type_info& kind;
        TResourceId resourceType;
    };
    const Case cases[] = {
        {[&] { return TRCDataResource::CreateNew(&module, Num(1)); }, typeid(TRCDataResource), Num(10)},
        {[&] { return TAcceleratorResource::CreateNew(&module, Num(1)); }, typeid(TAcceleratorResource), Num(9)},
        {[&] { return TToolbarResource::CreateNew(&module, Num(1)); }, typeid(TToolbarResource), Num(241)},
        {[&] { return TPackageResource::CreateNew(&module, Named(u"PACKAGEINFO")); }, typeid(TPackageResource),
         Num(10)},
        {[&] { return TDescriptionResource::CreateNew(&module, Named(u"DESCRIPTION")); }, typeid(TDescriptionResource),
         Num(10)},
        // A type given to CreateNew is kept, as the constructor keeps it.
        {[&] { return TRCDataResource::CreateNew(&module, Num(2), Named(u"MYTYPE")); }, typeid(TRCDataResource),
         Named(u"MYTYPE")},
    };
    // Each object is owned by created and destroyed at the end of its round, so the module's list
    // must still be empty after the loop.
    for (const Case& c : cases) {
        std::unique_ptr<TResource> created = c.create();
        EXPECT_EQ(typeid(*created), c.kind) << c.kind.name();
        EXPECT_EQ(created->ResourceType(), c.resourceType) << c.kind.name();
        EXPECT_EQ(created->Module(), &module);
        EXPECT_EQ(created->Data()->Size(), 0u);
    }
    EXPECT_EQ(module.ResourceCount(), 0u);
    EXPECT_THROW(TComponentResource::CreateNew(&module, Named(u"FORM")), FormatError);
}

TEST(KindSelection, LabelsAndExportRefusals) {
    TResourceModule module;
    EXPECT_EQ(module.CreateResource(Num(10), Num(1), {}, 0)->TypeText(), "RC Data");
    EXPECT_EQ(module.CreateResource(Num(9), Num(1), {}, 0)->TypeText(), "Accelerator");
    EXPECT_EQ(module.CreateResource(Num(241), Num(1), {}, 0)->TypeText(), "Toolbar");
    // A type without a label is shown by its number, padded with zeros to eight digits.
    EXPECT_EQ(module.CreateResource(Num(3), Num(1), {}, 0)->TypeText(), "Unknown resource type - 00000003");

    TMemoryStream out;
    // Indexes 0 and 1 are the RC data and accelerator resources made by the first two checks
    // above, so reordering those checks breaks these casts.
    auto& data = dynamic_cast<TWriteableResource&>(module.ResourceAt(0));
    auto& accelerators = dynamic_cast<TWriteableResource&>(module.ResourceAt(1));
    const std::pair<std::function<void()>, const char*> refusals[] = {
        {[&] { data.Export(out); }, "The resource cannot be exported"},
        {[&] { data.ExportSnippet(out); }, "The resource cannot be exported to a resource snippet"},
        {[&] { accelerators.Export(out); }, "Not yet implemented"},
    };
    for (const auto& [action, message] : refusals) {
        try {
            action();
            // ADD_FAILURE lets the remaining refusals run, where FAIL would leave the test at the
            // first missing error.
            ADD_FAILURE() << "no error for " << message;
        } catch (const Error& e) {
            EXPECT_EQ(e.Message(), message);
        }
    }
    // A refusal has to come before anything is written, so the caller's stream is still empty
    // after all three.
    EXPECT_EQ(out.Size(), 0u);
}

TEST(FindById, SearchesByKindAndNumber) {
    TResourceModule module;
    TResource* zero = module.CreateResource(Num(10), Num(0), {}, 0);
    module.CreateResource(Num(10), Named(u"2"), {}, 0);  // a name never matches a number
    module.CreateResource(Num(3), Num(2), {}, 0);        // another kind
    module.CreateResource(Num(10), Num(1), {}, 0);
    TResource* three = module.CreateResource(Num(10), Num(3), {}, 0);
    module.CreateResource(Num(9), Num(3), {}, 0);

    EXPECT_EQ(module.FindResourceById<TRCDataResource>(0), zero);
    // The accelerator numbered 3 is writeable as well, but it comes later in the list, and the
    // search returns the first match.
    EXPECT_EQ(module.FindResourceById<TWriteableResource>(3), three);  // derived kinds count
    EXPECT_EQ(module.FindResourceById<TRCDataResource>(2), nullptr);
    EXPECT_TRUE(module.IsIdFree<TRCDataResource>(2));
    // RC data holds the numbers 0, 1 and 3. The resource named 2 has a text name, and the one
    // numbered 2 is of another kind, so 2 is the first gap.
    EXPECT_EQ(module.FirstFreeId<TRCDataResource>(), 2);
    // Numbers are counted separately for each kind and start at 0; with no toolbar in the list, 0
    // is free.
    EXPECT_EQ(module.FirstFreeId<TToolbarResource>(), 0);
}

TEST(PackageInfo, DecodesFlagsRequiresAndContains) {
    TResourceModule module;
    // Numbers are stored low byte first, so these bytes are flags of 0x12345678 and a required
    // count of 2.
    std::vector<std::uint8_t> data = {0x78, 0x56, 0x34, 0x12, 2, 0, 0, 0};
    for (const char* name : {"corelib", "widgets"}) {
        // Each required name follows one byte that the decoder skips. A value other than zero
        // makes it visible if that byte ever ends up in the name.
        data.push_back(0xEE);
        // The added 1 copies the terminator too, which the decoder needs to find the end of the
        // name.
        data.insert(data.end(), name, name + std::strlen(name) + 1);
    }
    // A contained count of 1, then the entry's flag byte 0x10, which becomes the value of the
    // line, and one skipped byte before the name.
    data.insert(data.end(), {1, 0, 0, 0, 0x10, 0xEE});
    const std::string longName(300, 'u');
    data.insert(data.end(), longName.begin(), longName.end());
    data.push_back(0);

    auto* package = dynamic_cast<TPackageResource*>(module.CreateResource(Num(10), Named(u"PACKAGEINFO"), data, 0));
    ASSERT_NE(package, nullptr);
    EXPECT_EQ(package->PackageFlags(), 0x12345678u);
    ASSERT_EQ(package->Requires().Count(), 2u);
    EXPECT_EQ(package->Requires()[1], "widgets");
    ASSERT_EQ(package->Contains().Count(), 1u);
    // Only the first 256 of the 300 characters are kept; the entry itself is not dropped.
    EXPECT_EQ(package->Contains()[0], std::string(256, 'u'));
    EXPECT_EQ(package->Contains().Value(0), 0x10);
}

TEST(PackageInfo, TruncatedDataKeepsTheWholeEntriesOnly) {
    TResourceModule module;
    const std::uint8_t cases[][14] = {
        {1, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 'a', 0, 0, 'b', 'c'},  // huge count, name unterminated
        {1, 0, 0, 0, 1, 0, 0, 0, 0, 'a', 0, 0xFF, 0xFF, 0xFF},         // contained count cut short
    };
    // In the first case the count claims over four billion entries, so it can only be an upper
    // limit for the loop, never a size to reserve. Decoding keeps a, then stops at bc, which has
    // no terminator. In the second, three bytes are left where the contained count needs four. In
    // both, what was decoded before the damage stays.
    for (const auto& bytes : cases) {
        TPackageResource package(&module, bytes);
        EXPECT_EQ(package.PackageFlags(), 1u);
        ASSERT_EQ(package.Requires().Count(), 1u);
        EXPECT_EQ(package.Requires()[0], "a");
        EXPECT_EQ(package.Contains().Count(), 0u);
    }
    // With no bytes at all even the flags are missing, and they read as 0 instead of raising an
    // error.
    TPackageResource empty(&module, {});
    EXPECT_EQ(empty.PackageFlags(), 0u);
}

TEST(CountedStrings, ReadAndWrite) {
    // Each string is a 16-bit count of units followed by that many 16-bit units. The first has
    // none, the second has three (a, zero, b), and the last claims two, four bytes, with only one
    // byte left.
    const std::uint8_t bytes[] = {0, 0, 3, 0, 'a', 0, 0, 0, 'b', 0, 2, 0, 'x'};
    ByteReader cursor(bytes);
    EXPECT_EQ(ReadCountedString(cursor), "");
    EXPECT_EQ(cursor.Position(), 2u);
    EXPECT_EQ(ReadCountedString(cursor), "a");  // cut at its zero character, all 3 units consumed
    // 2 + 2 + 3 * 2 = 10. The position follows the count and not the shortened text, otherwise the
    // next read would start in the middle of this string.
    EXPECT_EQ(cursor.Position(), 10u);
    EXPECT_THROW(ReadCountedString(cursor), FormatError);

    TMemoryStream out;
    WriteCountedString("abc", out);
    // The count is in characters, not bytes, and no terminator is written: 2 + 3 * 2 = 8 bytes.
    const std::vector<std::uint8_t> expected = {3, 0, 'a', 0, 'b', 0, 'c', 0};
    EXPECT_EQ(out.Vector(), expected);
    EXPECT_EQ(out.Position(), 8u);
}

}  // namespace
}  // namespace kestrand
