// The shared types every other part builds on.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include "BuildSettings.h"
#include "ByteReader.h"
#include "Errors.h"
#include "MemoryStream.h"
#include "ResourceId.h"
#include "StringList.h"
#include "TextConvert.h"

using namespace kestrand;

namespace {
std::vector<std::uint8_t> Bytes(std::initializer_list<int> values) {
    std::vector<std::uint8_t> bytes;
    for (int v : values) bytes.push_back(static_cast<std::uint8_t>(v));
    return bytes;
}
}  // namespace

TEST(MemoryStream, WritesGrowReadsStopAtEndAndSharingSeesOneBuffer) {
    auto stream = MakeStream();
    auto other = stream;  // a second owner sees the same bytes
    std::uint8_t abc[] = {'a', 'b', 'c'};
    stream->Write(abc);
    stream->SetPosition(5);
    stream->Write(abc);
    EXPECT_EQ(other->Size(), 8u);
    EXPECT_EQ(other->Bytes()[3], 0);  // the gap is zero-filled
    other->SetPosition(6);
    std::uint8_t out[4] = {};
    EXPECT_EQ(other->Read(out), 2u);
    EXPECT_EQ(out[0], 'b');
    EXPECT_EQ(other->Read(out), 0u);
    other->SetSize(2);
    EXPECT_EQ(stream->Position(), 2u);
    stream.reset();
    EXPECT_EQ(other->Size(), 2u);
}

TEST(MemoryStream, ABorrowedViewIsReadInPlaceAndCopiedOnTheFirstChange) {
    struct Holder : ByteSource {
        std::vector<std::uint8_t> bytes = Bytes({'a', 'b', 'c', 'd'});
        void Release(std::span<const std::uint8_t>) const noexcept override {}
    };
    auto holder = std::make_shared<const Holder>();
    struct Case {
        const char* what;
        void (*change)(TMemoryStream& stream);
        std::vector<std::uint8_t> expected;
    };
    const Case cases[] = {
        {"write",
         [](TMemoryStream& s) {
             s.SetPosition(1);
             s.Write(Bytes({'X'}));
         },
         Bytes({'a', 'X', 'c', 'd'})},
        {"resize", [](TMemoryStream& s) { s.SetSize(2); }, Bytes({'a', 'b'})},
        {"assign its own bytes", [](TMemoryStream& s) { s.Assign(s.Bytes()); }, Bytes({'a', 'b', 'c', 'd'})},
        {"change in place", [](TMemoryStream& s) { s.MutableBytes()[3] = 'Z'; }, Bytes({'a', 'b', 'c', 'Z'})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TMemoryStream stream(holder->bytes, holder);
        EXPECT_EQ(stream.Bytes().data(), holder->bytes.data());  // read where it lies
        EXPECT_EQ(stream.Source(), holder.get());
        c.change(stream);
        EXPECT_EQ(stream.Source(), nullptr);
        EXPECT_EQ(stream.Vector(), c.expected);
        EXPECT_EQ(holder->bytes, Bytes({'a', 'b', 'c', 'd'}));  // the holder's bytes are never written
    }
}

TEST(ResourceId, NumbersNamesPointerFormAndDirectoryOrder) {
    TResourceId number(std::uint16_t{42});
    TResourceId name(u"ICON");
    EXPECT_TRUE(number.IsNumber());
    EXPECT_EQ(number.PointerValue(), 42u);
    EXPECT_EQ(number.ToNarrow(), "42");
    EXPECT_TRUE(name.IsName());
    EXPECT_GT(name.PointerValue(), 0xFFFFu);
    EXPECT_EQ(std::u16string(name.WidePointer()), u"ICON");
    EXPECT_THROW(number.Name(), Error);
    EXPECT_THROW(name.Number(), Error);
    // Names first, by code unit; then numbers ascending.
    EXPECT_LT(TResourceId(u"B"), TResourceId(u"a"));
    EXPECT_LT(TResourceId(u"Z"), TResourceId(std::uint16_t{1}));
    EXPECT_LT(TResourceId(std::uint16_t{2}), TResourceId(std::uint16_t{10}));
    EXPECT_EQ(TResourceId::FromNarrow("ABC"), TResourceId(u"ABC"));
}

TEST(TextConvert, RoundTripsAndMarksMalformedInput) {
    EXPECT_EQ(NarrowToWide("Kestrand"), u"Kestrand");
    EXPECT_EQ(WideToNarrow(u"Kestrand"), "Kestrand");
    EXPECT_EQ(NarrowToWide(""), u"");
#ifndef _WIN32
    // Natively the narrow text is UTF-8, so nothing is lost.
    EXPECT_EQ(NarrowToWide("\xC3\xA4\xF0\x9F\x98\x80"), u"\u00E4\U0001F600");
    EXPECT_EQ(WideToNarrow(u"\u00E4\U0001F600"), "\xC3\xA4\xF0\x9F\x98\x80");
    EXPECT_EQ(NarrowToWide("a\xFF"
                           "b"),
              u"a\uFFFDb");
    EXPECT_EQ(NarrowToWide("\xE2\x82"), u"\uFFFD\uFFFD");  // truncated sequence
    EXPECT_EQ(WideToNarrow(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
#endif
}

TEST(Errors, SystemErrorCarriesCodeAndSystemText) {
    SystemError error(2);
    EXPECT_EQ(error.Code(), 2u);
    EXPECT_NE(error.Message().find("2"), std::string::npos);
    EXPECT_NE(error.Message().find(SystemError::SystemText(2)), std::string::npos);
    EXPECT_FALSE(SystemError::SystemText(2).empty());
    Error& base = error;
    EXPECT_STREQ(base.what(), error.Message().c_str());
#ifndef _WIN32
    errno = ENOENT;
    try {
        RaiseLastSystemError();
        FAIL() << "no exception";
    } catch (const SystemError& e) {
        EXPECT_EQ(e.Code(), static_cast<std::uint32_t>(ENOENT));
    }
#endif
}

#ifdef _WIN32
TEST(Errors, TheSystemsTextNamesTheFileWhereItHasAPlaceForAName) {
    // ERROR_BAD_EXE_FORMAT's text has a place for the module's name ("%1").
    const SystemError error(ERROR_BAD_EXE_FORMAT, "Cannot open C:\\x\\a.dll", "C:\\x\\a.dll");
    const std::string text = SystemError::SystemText(ERROR_BAD_EXE_FORMAT, "C:\\x\\a.dll");
    EXPECT_EQ(text.find('%'), std::string::npos) << text;
    EXPECT_NE(text.find("C:\\x\\a.dll"), std::string::npos) << text;
    EXPECT_NE(error.Message().find(text), std::string::npos) << error.Message();
    const std::string unnamed = SystemError::SystemText(ERROR_BAD_EXE_FORMAT);
    EXPECT_EQ(unnamed.find('%'), std::string::npos) << unnamed;
    EXPECT_NE(unnamed.find("the file"), std::string::npos) << unnamed;
}
#endif

TEST(ByteReader, ReadsLittleEndianAndNeverPastTheEnd) {
    auto bytes = Bytes({0x34, 0x12, 0x78, 0x56, 0x34, 0x12, 'h', 0, 'i', 0, 0, 0, 'x'});
    ByteReader reader(bytes, "test block");
    EXPECT_EQ(reader.U16(), 0x1234);
    EXPECT_EQ(reader.U32(), 0x12345678u);
    EXPECT_EQ(reader.Utf16Z(), u"hi");
    EXPECT_EQ(reader.Position(), 12u);
    EXPECT_THROW(reader.U16(), FormatError);
    EXPECT_EQ(reader.Position(), 12u);  // a failed read does not move
    EXPECT_EQ(reader.U8(), 'x');
    EXPECT_THROW(reader.U8(), FormatError);

    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        void (*read)(ByteReader&);
    };
    const Case cases[] = {
        {"text without terminator", Bytes({'a', 0, 'b'}), [](ByteReader& r) { r.Utf16Z(); }},
        {"ansi without terminator", Bytes({'a', 'b'}), [](ByteReader& r) { r.AnsiZ(); }},
        {"huge count", Bytes({1, 2}), [](ByteReader& r) { r.Utf16(SIZE_MAX / 2); }},
        {"skip past end", Bytes({1, 2}), [](ByteReader& r) { r.Skip(3); }},
        {"align past end", Bytes({1, 2, 3}),
         [](ByteReader& r) {
             r.U8();
             r.Align(4);
         }},
        {"seek past end", Bytes({1}), [](ByteReader& r) { r.Seek(2); }},
        {"overflowing block", Bytes({1, 2, 3, 4}), [](ByteReader& r) { r.Sub(2, SIZE_MAX); }},
        {"u64 short", Bytes({1, 2, 3, 4, 5, 6, 7}), [](ByteReader& r) { r.U64(); }},
    };
    for (const auto& c : cases) {
        ByteReader r(c.bytes);
        EXPECT_THROW(c.read(r), FormatError) << c.what;
    }
    ByteReader whole(bytes);
    ByteReader sub = whole.Sub(6, 4);
    EXPECT_EQ(sub.Size(), 4u);
    EXPECT_EQ(sub.Utf16(2), u"hi");
    EXPECT_TRUE(sub.AtEnd());
}

TEST(StringList, SplitsLinesAndJoinsWithCrLf) {
    TStringList list;
    list.SetText("one\r\ntwo\nthree\r\rfive");
    ASSERT_EQ(list.Count(), 5u);
    EXPECT_EQ(list[3], "");
    EXPECT_EQ(list[4], "five");
    list.SetText("");
    EXPECT_TRUE(list.Empty());
    list.Add("a", 7);
    EXPECT_EQ(list.Value(0), 7);
    EXPECT_EQ(list.Text(), "a\r\n");
}

TEST(BuildSettings, MakerAddressHasFifteenCharactersAndThePagesLieOnIt) {
    EXPECT_EQ(std::strlen(MakerWebAddress), 15u);
    std::string support = SupportPageUrl;
    std::string help = HelpPageUrl;
    EXPECT_NE(support.find(std::string(MakerWebAddress) + "/support/opera_error.html"), std::string::npos);
    EXPECT_NE(help.find(std::string(MakerWebAddress) + "/plugin"), std::string::npos);
}
