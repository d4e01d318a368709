// Version resources nobody here wrote: Wine's own modules, read by the portable PE reader.
// (The whole set goes through version_corpus_check; these few run with every test run.)
#include <gtest/gtest.h>

#include <filesystem>

#include "PeImage.h"
#include "ResourceModule.h"
#include "ResourceVersion.h"
#include "VersionTestSupport.h"

namespace kestrand {
namespace {

using namespace kestrand::test;

const std::filesystem::path kWine64 = "/usr/lib/x86_64-linux-gnu/wine/x86_64-windows";
const std::filesystem::path kWine32 = "/usr/lib/i386-linux-gnu/wine/i386-windows";

bool IsVersion(const RawResource& resource) { return resource.type == TResourceId(std::uint16_t{16}); }

TEST(WineModules, VersionResourcesSurviveAnEncode) {
    int checked = 0;
    for (const auto& path : {kWine64 / "comctl32.dll", kWine32 / "comctl32.dll", kWine64 / "kernel32.dll",
                             kWine32 / "version.dll", kWine32 / "explorer.exe"}) {
        if (!std::filesystem::exists(path)) continue;
        for (const RawResource& resource : ReadPeFileResources(path.string())) {
            if (!IsVersion(resource)) continue;
            SCOPED_TRACE(path.string() + " #" + resource.name.ToNarrow() + " lang " +
                         std::to_string(resource.language));
            TVersionInfoResource original(nullptr, resource.name, resource.data);
            auto pairs = PairsOf(original);
            EXPECT_GE(original.IndexOfKey("FileVersion"), 0);
            ASSERT_NE(original.FixedInfo(), nullptr);
            auto first = Encoded(original);

            TVersionInfoResource again(nullptr, resource.name, first);
            EXPECT_EQ(PairsOf(again), pairs);
            EXPECT_EQ(again.TranslationValues(), original.TranslationValues());
            EXPECT_EQ(*again.FixedInfo(), *original.FixedInfo());
            EXPECT_EQ(again.TableLanguage(), original.TableLanguage());
            EXPECT_EQ(again.TableCodePage(), original.TableCodePage());
            EXPECT_EQ(Encoded(again), first);
            ++checked;
        }
    }
    if (checked == 0) GTEST_SKIP() << "Wine's modules are not installed";
    EXPECT_GT(checked, 36);  // kernel32 alone carries 36
}

TEST(WineModules, SetKeyValueChangesThatValueOnly) {
    for (const auto& source : {kWine32 / "comctl32.dll", kWine64 / "comctl32.dll"}) {
        if (!std::filesystem::exists(source)) GTEST_SKIP() << "Wine's modules are not installed";
        SCOPED_TRACE(source.string());
        ScratchFolder folder;
        auto path = folder.Path() / "comctl32.dll";
        std::filesystem::copy_file(source, path);
        auto before = ReadPeFileResources(path.string());

        std::vector<std::pair<std::string, std::string>> pairsBefore;
        int index = -1;
        {
            TResourceModule module;
            module.SetFileName(path.string());
            TVersionInfoResource* version = nullptr;
            for (std::size_t i = 0; i < module.ResourceCount() && version == nullptr; ++i) {
                version = dynamic_cast<TVersionInfoResource*>(&module.ResourceAt(i));
            }
            ASSERT_NE(version, nullptr);
            pairsBefore = PairsOf(*version);
            index = version->SetKeyValue("FileDescription", "Changed by a test");
            ASSERT_GE(index, 0);
            module.SaveResources();
        }

        auto after = ReadPeFileResources(path.string());
        ASSERT_EQ(after.size(), before.size());
        for (std::size_t i = 0; i < before.size(); ++i) {
            EXPECT_EQ(after[i].type, before[i].type);
            EXPECT_EQ(after[i].name, before[i].name);
            EXPECT_EQ(after[i].language, before[i].language);
            if (IsVersion(before[i])) {
                TVersionInfoResource version(nullptr, after[i].name, after[i].data);
                auto expected = pairsBefore;
                expected[static_cast<std::size_t>(index)].second = "Changed by a test";
                EXPECT_EQ(PairsOf(version), expected);
            } else {
                EXPECT_EQ(after[i].data, before[i].data) << i;
            }
        }
    }
}

}  // namespace
}  // namespace kestrand
