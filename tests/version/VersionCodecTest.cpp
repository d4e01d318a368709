// The version-resource codec on bytes built block by block.
#include <gtest/gtest.h>

#include "ByteWriter.h"
#include "Errors.h"
#include "TextConvert.h"
#include "VersionBytes.h"
#include "VersionCodec.h"

namespace kestrand {
namespace {

using namespace kestrand::test;

std::vector<std::uint8_t> Encode(const VersionInfoModel& model) {
    VersionTableKey key = model.tableKey.value_or(VersionTableKey{0x0409, 1252});
    return EncodeVersionInfo({*model.fixedInfo, model.pairs, model.translations, key});
}

VersionInfoModel Model(std::vector<VersionStringPair> pairs, std::vector<std::uint32_t> translations) {
    VersionInfoModel model;
    model.fixedInfo = SampleFixedInfo();
    model.pairs = std::move(pairs);
    model.translations = std::move(translations);
    model.tableKey = VersionTableKey{0x0409, 1252};
    return model;
}

TEST(VersionEncode, WritesTheLayoutByteForByte) {
    auto bytes = Encode(Model({{"Comments", "A comment"}, {"CompanyName", "www.example.com"}}, {0x04E40409}));

    // An independent writer of the same tree: containers wType 0, Strings wType 1.
    auto expected = Bytes(Root({
        StringFileInfo(
            {Table(u"040904E4", {String(u"Comments", u"A comment"), String(u"CompanyName", u"www.example.com")})}),
        VarFileInfo({Var({0x04E40409})}),
    }));
    EXPECT_EQ(bytes, expected);

    EXPECT_EQ(Read16(bytes, 0), bytes.size());
    EXPECT_EQ(Read16(bytes, 2), 52);  // root value: the fixed record
    auto fixed = SampleFixedInfo();
    EXPECT_TRUE(std::equal(fixed.begin(), fixed.end(), bytes.begin() + 40));  // 40-byte header
    EXPECT_EQ(Read16(bytes, 92 + 2), 0);                                      // StringFileInfo at 92
    EXPECT_EQ(bytes[92 + 6], 'S');
    EXPECT_EQ(bytes[128 + 6], '0');         // the table at 128
    EXPECT_EQ(Read16(bytes, 152), 44);      // first String at 152: 24 + 2 * 10
    EXPECT_EQ(Read16(bytes, 152 + 2), 10);  // "A comment" and its null
    EXPECT_EQ(Read16(bytes, 152 + 4), 1);
    EXPECT_EQ(Read16(bytes, 196), 64);            // second String: 32 + 2 * 16
    EXPECT_EQ(Read16(bytes, 128), 24 + 44 + 64);  // the table ends at its last value
    EXPECT_EQ(Read16(bytes, 92), 36 + 24 + 44 + 64);
}

TEST(VersionEncode, VarBlockLengthsFollowTheTranslationCount) {
    struct Case {
        std::vector<std::uint32_t> translations;
        std::uint16_t varLength, varValueLength, varFileInfoLength;
    };
    for (const Case& c : {Case{{0x04B00409}, 36, 4, 68}, Case{{0x04B00409, 0x04E40407}, 40, 8, 72}}) {
        auto bytes = Encode(Model({}, c.translations));
        // No pairs: no StringFileInfo, the VarFileInfo follows the fixed record at 92.
        ASSERT_EQ(bytes.size(), 92u + c.varFileInfoLength);
        EXPECT_EQ(Read16(bytes, 92), c.varFileInfoLength);
        EXPECT_EQ(Read16(bytes, 124), c.varLength);
        EXPECT_EQ(Read16(bytes, 126), c.varValueLength);
        EXPECT_EQ(Read16(bytes, 0), bytes.size());
        EXPECT_EQ(DecodeVersionInfo(bytes).translations, c.translations);
    }
}

TEST(VersionEncode, NothingButTheFixedRecordWhenTheListsAreEmpty) {
    auto bytes = Encode(Model({}, {}));
    EXPECT_EQ(bytes.size(), 92u);
    EXPECT_EQ(Read16(bytes, 0), 92);
}

TEST(VersionEncode, EmptyValuesGrowByTheirNullAndPadding) {
    // The shape the plug-in carries: wType 1 on the containers, three empty values without value
    // bytes, the last String empty.
    auto original = Bytes(Root({
        StringFileInfo({Table(u"040904e4",
                              {String(u"Comments", u"x"), EmptyString(u"LegalTrademarks"), EmptyString(u"PrivateBuild"),
                               EmptyString(u"SpecialBuild")},
                              1)},
                       1),
        VarFileInfo({Var({0x04E40409})}, 1),
    }));
    VersionInfoModel model = DecodeVersionInfo(original);
    ASSERT_EQ(model.pairs.size(), 4u);
    EXPECT_EQ(model.pairs[1], (VersionStringPair{"LegalTrademarks", ""}));
    EXPECT_EQ(model.pairs[3], (VersionStringPair{"SpecialBuild", ""}));
    EXPECT_EQ(model.tableKey, (VersionTableKey{0x0409, 1252}));

    auto first = Encode(model);
    EXPECT_EQ(first.size(), original.size() + 12);
    EXPECT_EQ(Read16(first, 2 + 92), 0);
    EXPECT_EQ(Read16(first, 4 + 92), 0);  // wType 0 on the StringFileInfo now
    auto upperKey = Utf16Value(u"040904E4");
    EXPECT_TRUE(std::equal(upperKey.begin(), upperKey.end(), first.begin() + 128 + 6));

    VersionInfoModel again = DecodeVersionInfo(first);
    EXPECT_EQ(again, model);
    EXPECT_EQ(Encode(again), first);
}

TEST(VersionEncode, RefusesLengthsBeyondSixteenBits) {
    // One String too long for its own length field, and two that only together overflow.
    for (std::size_t length : {40000u, 20000u}) {
        auto model = Model({{"A", std::string(length, 'x')}, {"B", std::string(length, 'y')}}, {1});
        try {
            Encode(model);
            FAIL() << length;
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find("65535"), std::string::npos) << e.what();
        }
    }
    // The largest that fits still encodes.
    auto fits = Encode(Model({{"A", std::string(32000, 'x')}}, {}));
    EXPECT_EQ(Read16(fits, 0), fits.size());
}

TEST(VersionDecode, ReadsEveryShapeTheFormatAllows) {
    struct Case {
        const char* what;
        Block root;
        std::vector<VersionStringPair> pairs;
        std::vector<std::uint32_t> translations;
        bool hasFixedInfo;
        bool complete;
    };
    const Case cases[] = {
        {"no StringFileInfo", Root({VarFileInfo({Var({7})})}), {}, {7}, true, true},
        {"no children", Root({}), {}, {}, true, true},
        {"root without value",
         Root({StringFileInfo({Table(u"04090000", {String(u"K", u"v")})})}, false),
         {{"K", "v"}},
         {},
         false,
         true},
        {"value ends at its first null",
         Root({StringFileInfo({Table(u"04090000", {MakeBlock(u"K", 1, Utf16Value(u"ab\0cd"))})})}),
         {{"K", "ab"}},
         {},
         true,
         true},
        {"value without null ends with the String",
         Root({StringFileInfo(
             {Table(u"04090000", {MakeBlock(u"K", 1, Utf16Value(u"abc", false)), String(u"L", u"w")})})}),
         {{"K", "abc"}, {"L", "w"}},
         {},
         true,
         true},
        {"an unknown child ends the walk",
         Root({StringFileInfo({Table(u"04090000", {String(u"K", u"v")})}), MakeBlock(u"Other", 0),
               VarFileInfo({Var({7})})}),
         {{"K", "v"}},
         {},
         true,
         false},
        {"the last of two tables holds",
         Root({StringFileInfo({Table(u"04090000", {String(u"K", u"v")}), Table(u"04070000", {String(u"L", u"w")})})}),
         {{"L", "w"}},
         {},
         true,
         false},
        {"the last of two Var blocks holds", Root({VarFileInfo({Var({1, 2}), Var({3})})}), {}, {3}, true, false},
        {"a second StringFileInfo",
         Root({StringFileInfo({Table(u"04090000", {String(u"K", u"v")})}),
               StringFileInfo({Table(u"04090000", {String(u"L", u"w")})})}),
         {{"L", "w"}},
         {},
         true,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        VersionInfoModel model = DecodeVersionInfo(Bytes(c.root));
        EXPECT_EQ(model.pairs, c.pairs);
        EXPECT_EQ(model.translations, c.translations);
        EXPECT_EQ(model.fixedInfo.has_value(), c.hasFixedInfo);
        EXPECT_EQ(model.unkeptBlocks.empty(), c.complete) << model.unkeptBlocks;
    }
}

TEST(VersionDecode, TableKeyIsReadAsHexadecimal) {
    auto key = [](std::u16string text) {
        return DecodeVersionInfo(Bytes(Root({StringFileInfo({Table(std::move(text), {})})}))).tableKey;
    };
    EXPECT_EQ(key(u"040904e4"), (VersionTableKey{0x0409, 1252}));
    EXPECT_EQ(key(u"0407FFFF"), (VersionTableKey{0x0407, 0xFFFF}));
    for (const char16_t* bad : {u"0409", u"04090x04", u"g40904E4", u""}) {
        EXPECT_THROW(key(bad), FormatError) << WideToNarrow(bad);
    }
}

TEST(VersionDecode, WrongSignatureIsRefused) {
    auto bytes = Bytes(Root({}));
    bytes[40] ^= 1;
    try {
        DecodeVersionInfo(bytes);
        FAIL();
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Invalid version info resource");
    }
}

std::vector<std::uint8_t> SampleBytes() {
    return Bytes(Root({
        StringFileInfo({Table(u"040904E4", {String(u"Comments", u"A comment"), EmptyString(u"Empty"),
                                            String(u"MIMEType", u"application/zip|")})}),
        VarFileInfo({Var({0x04E40409, 0x04B00407})}),
    }));
}

TEST(VersionDecode, EveryTruncationIsReportedNeverReadPast) {
    auto bytes = SampleBytes();
    ASSERT_EQ(DecodeVersionInfo(bytes).pairs.size(), 3u);
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        // A copy of exactly that size, so the sanitizer sees any read beyond it.
        std::vector<std::uint8_t> cut(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size));
        EXPECT_THROW(DecodeVersionInfo(cut), Error) << size;
    }
}

TEST(VersionDecode, LengthsLeadingOutsideAreReported) {
    // Every wLength of the sample (found by walking it) set to values that point past the end
    // or below the header: each must give an error or a bounded decode.
    auto bytes = SampleBytes();
    const std::size_t lengthOffsets[] = {0, 92, 128, 152, 196, 216, 276, 308};
    for (std::size_t offset : lengthOffsets) {
        for (std::uint16_t length : {std::uint16_t{0}, std::uint16_t{2}, std::uint16_t{0xFFFF}}) {
            auto damaged = bytes;
            ByteWriter(damaged).U16At(offset, length);
            SCOPED_TRACE(std::to_string(offset) + " " + std::to_string(length));
            try {
                DecodeVersionInfo(damaged);
            } catch (const FormatError&) {
                // reported: fine
            }
        }
    }
    // A String running past the end of the bytes is an error, not a shorter value.
    auto damaged = bytes;
    damaged[152] = 0xF0, damaged[153] = 0x0F;
    EXPECT_THROW(DecodeVersionInfo(damaged), FormatError);
}

// A String without a value may end right after its key's null, its wLength leaving out the
// padding that follows (14 bytes for the key "Key"): read as an empty value, the Strings after
// it as usual. A wLength that ends inside the key, or leaves out the padding of a String that
// declares a value, is still damage.
TEST(VersionDecode, ValuelessStringMayEndBeforeItsKeyPadding) {
    auto decode = [](std::uint16_t length, std::optional<std::uint16_t> valueLength) {
        Block string = EmptyString(u"Key");
        string.length = length;
        string.valueLength = valueLength;
        return DecodeVersionInfo(
            Bytes(Root({StringFileInfo({Table(u"040904E4", {String(u"A", u"a"), string, String(u"B", u"b")})})})));
    };
    EXPECT_EQ(decode(14, std::nullopt).pairs, (std::vector<VersionStringPair>{{"A", "a"}, {"Key", ""}, {"B", "b"}}));
    EXPECT_EQ(decode(16, std::nullopt).pairs.size(), 3u);
    EXPECT_THROW(decode(12, std::nullopt), FormatError);
    EXPECT_THROW(decode(14, std::uint16_t{1}), FormatError);
}

TEST(VersionDecode, KeyWithoutTerminatorIsReported) {
    // The root key runs to the end of the bytes.
    std::vector<std::uint8_t> bytes{0x40, 0, 0, 0, 0, 0, 'V', 0, 'S', 0};
    EXPECT_THROW(DecodeVersionInfo(bytes), FormatError);
}

}  // namespace
}  // namespace kestrand
