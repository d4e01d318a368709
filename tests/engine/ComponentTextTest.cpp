// Streamed components: the text form of each value kind, damaged bytes, and the kind that keeps
// the text in step with its data.
#include <gtest/gtest.h>

#include "ByteWriter.h"
#include "ComponentText.h"
#include "Errors.h"
#include "SmallKinds.h"

namespace kestrand {
namespace {

// Writes the streaming format.
class Stream {
public:
    // Takes bytes exactly as given; each writer returns the stream, so a chain of calls reads in
    // the order of the bytes.
    Stream& Raw(std::initializer_list<std::uint8_t> bytes) {
        bytes_.insert(bytes_.end(), bytes);
        return *this;
    }
    // One length byte, then the characters with no terminator: "Left" becomes 4, L, e, f, t. The
    // length is cast to a byte, so text must stay within 255 characters. Empty text leaves a
    // single 0, which is how the sample closes a set.
    Stream& Short(std::string_view text) {
        bytes_.push_back(static_cast<std::uint8_t>(text.size()));
        bytes_.insert(bytes_.end(), text.begin(), text.end());
        return *this;
    }
    Stream& U32(std::uint32_t value) {
        ByteAppender(bytes_).U32(value);
        return *this;
    }
    Stream& Prop(std::string_view name) { return Short(name); }
    const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

// Order matters here: the expected lines follow it one for one, and the bad-tag case finds the tag
// of Left by its offset, so Left has to stay the first property.
std::vector<std::uint8_t> SampleForm() {
    Stream s;
    s.Raw({'T', 'P', 'F', '0'}).Short("TMainForm").Short("MainForm");
    s.Prop("Left").Raw({2, 0xF8});                                 // Int8 -8
    s.Prop("Width").Raw({3, 0x20, 0x03});                          // Int16 800
    s.Prop("Tag").Raw({4, 0xFF, 0xFF, 0xFF, 0x7F});                // Int32
    s.Prop("Caption").Raw({6}).Short("It's\tmine");                // quote and control character
    // The count is in UTF-16 units, not bytes: 2 units take 4 bytes. E9 00 is 0x00E9, which the
    // text shows as #233.
    s.Prop("Hint").Raw({18}).U32(2).Raw({0xE9, 0x00, 'a', 0x00});  // wide string
    s.Prop("Color").Raw({7}).Short("clBtnFace");
    s.Prop("Visible").Raw({8});
    s.Prop("Enabled").Raw({9});
    // Ten bytes, lowest first: the mantissa 0xC000000000000000 is binary 1.1 and the exponent
    // 0x3FFF equals the bias, so the value is 1.1b * 2^0 = 1.5.
    s.Prop("Scale").Raw({5, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0xFF, 0x3F});  // extended 1.5
    s.Prop("Anchors").Raw({11}).Short("akLeft").Short("akTop").Short("");
    s.Prop("Lines.Strings").Raw({1, 6}).Short("one").Raw({6}).Short("").Raw({0});
    s.Prop("Empty").Raw({1, 0});
    s.Prop("Glyph.Data").Raw({10}).U32(3).Raw({0x00, 0xAB, 0x10});
    // 14 opens the collection, 1 opens an item and 0 ends its properties. The second item puts its
    // index before the 1, as an Int8 value (2, 5); the last 0 after it closes the collection.
    s.Prop("Columns").Raw({14, 1}).Prop("Width").Raw({2, 10}).Raw({0});
    s.Raw({2, 5, 1}).Prop("Title").Raw({6}).Short("").Raw({0}).Raw({0});  // item with index 5
    s.Raw({0});                                                           // end of properties
    s.Short("TButton").Short("OK").Prop("Default").Raw({9}).Raw({0}).Raw({0});
    // 0xF3 stands before the class name as a flag byte; its low bits announce both the inherited
    // mark and a position, which follows as the Int8 value 2, 4. The two zeros close an empty
    // property list and an empty child list.
    s.Raw({0xF3, 2, 4}).Short("TPanel").Short("Inherited").Raw({0}).Raw({0});  // inherited, position 4
    s.Raw({0});                                                                // end of children
    return s.Bytes();
}

TEST(ComponentText, EveryValueKindHasItsTextForm) {
    const std::vector<std::string> expected = {
        "object MainForm: TMainForm",
        "  Left = -8",
        "  Width = 800",
        "  Tag = 2147483647",
        "  Caption = 'It''s'#9'mine'",
        "  Hint = #233'a'",
        "  Color = clBtnFace",
        "  Visible = False",
        "  Enabled = True",
        "  Scale = 1.5",
        "  Anchors = [akLeft, akTop]",
        "  Lines.Strings = (",
        "    'one'",
        "    '')",
        "  Empty = ()",
        "  Glyph.Data = {",
        "    00AB10}",
        "  Columns = <",
        "    item",
        "      Width = 10",
        "    end",
        "    item [5]",
        "      Title = ''",
        "    end>",
        "  object OK: TButton",
        "    Default = True",
        "  end",
        "  inherited Inherited: TPanel [4]",
        "  end",
        "end",
    };
    const TStringList text = ComponentToText(SampleForm());
    std::vector<std::string> lines;
    for (const auto& line : text.Lines()) lines.push_back(line.text);
    EXPECT_EQ(lines, expected);
}

TEST(ComponentText, EveryTruncationAndBadTagIsAFormatError) {
    const auto sample = SampleForm();
    // The sample's last byte closes the form's child list, so no shorter prefix, the empty one
    // included, is a complete component.
    for (std::size_t size = 0; size < sample.size(); ++size) {
        EXPECT_THROW(ComponentToText(std::span(sample).first(size)), FormatError) << size;
    }
    auto badTag = sample;
    // Signature 4, class name 1 + 9, form name 1 + 8, property name 1 + 4: index 28, where the tag
    // 2 stands.
    badTag[4 + 1 + 9 + 1 + 8 + 1 + 4] = 99;  // the value tag of Left
    EXPECT_THROW(ComponentToText(badTag), FormatError);
    auto badSignature = sample;
    badSignature[3] = '1';
    EXPECT_THROW(ComponentToText(badSignature), FormatError);
}

// Each 1 opens a list inside the one before, 100000 deep. Nothing closes them, so the bytes are
// incomplete too; the point is that the failure arrives as a FormatError and not as an exhausted
// stack.
TEST(ComponentText, DeepNestingIsRefusedNotRecursedInto) {
    Stream s;
    s.Raw({'T', 'P', 'F', '0'}).Short("T").Short("A").Prop("P");
    for (int i = 0; i < 100000; ++i) s.Raw({1});
    EXPECT_THROW(ComponentToText(s.Bytes()), FormatError);
}

TEST(ComponentResource, KeepsFormTextInStepWithData) {
    TResourceModule module;
    std::vector<std::string> seen;
    // Reading the text inside the handler checks that it is already rebuilt when the event is
    // raised.
    module.SetOnChangeResource(
        [&](TResourceModule&, TResource& r) { seen.push_back(dynamic_cast<TComponentResource&>(r).FormText()[0]); });
    auto* form = dynamic_cast<TComponentResource*>(
        module.CreateResource(TResourceId(10), TResourceId(u"MAINFORM"), SampleForm(), 0x409));
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->FormText()[0], "object MainForm: TMainForm");
    EXPECT_EQ(form->FormText().Count(), 30u);

    Stream other;
    other.Raw({'T', 'P', 'F', '0'}).Short("TFrame").Short("Side").Raw({0, 0});
    form->Data()->Assign(other.Bytes());
    // The single entry in seen shows that Changed raised the event once, and that neither creating
    // the resource nor assigning its data did.
    form->Changed();
    EXPECT_EQ(seen, std::vector<std::string>{"object Side: TFrame"});
}

// The signature is right, but the space after it (0x20) reads as a class name length of 32 with
// only 12 bytes left. The throw must leave the module's list empty.
TEST(ComponentResource, InvalidBytesBuildNoObject) {
    TResourceModule module;
    const std::string bytes = "TPF0 no component";
    EXPECT_THROW(module.CreateResource(TResourceId(10), TResourceId(u"FORM"),
                                       std::vector<std::uint8_t>(bytes.begin(), bytes.end()), 0),
                 FormatError);
    EXPECT_EQ(module.ResourceCount(), 0u);
}

}  // namespace
}  // namespace kestrand
