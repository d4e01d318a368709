// The plug-in's version resource through the engine's version kind: it decodes to the shipped
// declaration, and the editor's re-encoding changes its size once, by 12 bytes, and then no more.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "BuildSettings.h"
#include "FileBytes.h"
#include "ResourceModule.h"
#include "ResourceVersion.h"

using namespace kestrand;
using kestrand::test::FileBytes;

namespace {

using Pair = std::pair<std::string, std::string>;

// Decodes the generated version file into key and value pairs, encodes it again, and compares
// contents and sizes. The key order matters, since the tests find values by index. Each test gets
// its own bytes and module from the fixture; the last one edits through a stream shared with a
// module's resource and reads the edit back from that resource.
std::vector<std::uint8_t> Encode(TVersionInfoResource& version) {
    TMemoryStream stream;
    version.Export(stream);
    auto bytes = stream.Bytes();
    // The bytes are copied out, since the stream they come from ends with this function.
    return {bytes.begin(), bytes.end()};
}

std::vector<Pair> Pairs(TVersionInfoResource& version) {
    std::vector<Pair> pairs;
    for (int i = 0; i < version.KeyCount(); ++i) {
        pairs.emplace_back(version.KeyValue(i).Key(), version.KeyValue(i).Value());
    }
    return pairs;
}

class PluginVersionResource : public testing::Test {
protected:
    std::vector<std::uint8_t> shipped_ = FileBytes(VERSION_BIN);
    TResourceModule module_;
};

TEST_F(PluginVersionResource, DecodesToTheShippedDeclarationInOrder) {
    TVersionInfoResource version(&module_, TResourceId(std::uint16_t{1}), shipped_);
    auto pairs = Pairs(version);
    ASSERT_EQ(pairs.size(), 14u);
    // Seven of the 14 pairs are checked. FileExtents and MIMEType are lists matched by position,
    // seven items each: the fifth extension, doc, belongs to application/msword.
    const std::vector<std::pair<int, Pair>> expected = {
        {0, {"Comments", "Kestrand Tavolen Plug-In (Netscape, Opera and Mozilla)"}},
        {1, {"CompanyName", MakerWebAddress}},
        {3, {"FileExtents", "zip|tar|tar|exe|doc|zip|exe|"}},
        {7, {"LegalTrademarks", ""}},
        {8,
         {"MIMEType",
          "application/zip|application/x-gtar|application/x-tar|application/octet-stream|"
          "application/msword|application/x-zip-compressed|application/x-msdownload|"}},
        {10, {"PrivateBuild", ""}},
        {13, {"SpecialBuild", ""}},
    };
    for (const auto& [index, pair] : expected) {
        EXPECT_EQ(pairs[index], pair) << index;
    }
    EXPECT_EQ(version.TableLanguage(), 0x0409);
    EXPECT_EQ(version.TableCodePage(), 1252);
    // The low word is the language, 0x0409, and the high word the code page, 0x04E4 = 1252.
    EXPECT_EQ(version.TranslationValues(), std::vector<std::uint32_t>{0x04E40409});
}

TEST_F(PluginVersionResource, ReencodingAddsTwelveBytesOnceAndKeepsEverythingElse) {
    TVersionInfoResource version(&module_, TResourceId(std::uint16_t{1}), shipped_);
    std::vector<std::uint8_t> first = Encode(version);
    // 4 bytes each for the empty LegalTrademarks and PrivateBuild, 2 for the empty SpecialBuild
    // and 2 of padding before VarFileInfo.
    EXPECT_EQ(first.size(), shipped_.size() + 12);
    // The fixed part is carried as it is.
    ASSERT_GE(first.size(), 92u);
    // The header takes 6 bytes and the key VS_VERSION_INFO with its terminator 32, padded from 38
    // to 40; the 52 bytes of VS_FIXEDFILEINFO then run to 92.
    EXPECT_TRUE(std::equal(shipped_.begin() + 40, shipped_.begin() + 92, first.begin() + 40));

    TVersionInfoResource again(&module_, TResourceId(std::uint16_t{1}), first);
    EXPECT_EQ(Pairs(again), Pairs(version));
    // The second pass must give the same bytes, or each save in the editor would alter the
    // resource again.
    EXPECT_EQ(Encode(again), first);
}

TEST_F(PluginVersionResource, EditorWritesThroughTheSharedStreamOfTheListedResource) {
    // The editor's way: a new version object shares Data with the module's resource.
    TResource* listed =
        module_.CreateResource(TResourceId(std::uint16_t{16}), TResourceId(std::uint16_t{1}), shipped_, 1033);
    auto version = TVersionInfoResource::CreateNew(&module_, TResourceId(std::uint16_t{1}));
    // From here both objects refer to one stream, so what version writes shows through listed
    // without being copied back.
    version->SetData(listed->Data());
    ASSERT_EQ(version->KeyValue(8).Key(), "MIMEType");
    version->SetKeyValue("MIMEType", "application/zip|");
    version->SetKeyValue("FileExtents", "zip|");
    version->Changed();

    // Read from listed and not from version, so the edits count only if they reached the shared
    // stream.
    TVersionInfoResource reread(&module_, TResourceId(std::uint16_t{1}), listed->Data()->Bytes());
    auto pairs = Pairs(reread);
    ASSERT_EQ(pairs.size(), 14u);
    EXPECT_EQ(pairs[3], Pair("FileExtents", "zip|"));
    EXPECT_EQ(pairs[8], Pair("MIMEType", "application/zip|"));
    EXPECT_EQ(pairs[1].second, MakerWebAddress);
}

}  // namespace
