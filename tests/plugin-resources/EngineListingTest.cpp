// The resource engine lists the plug-in's resource set as the editor relies on it: 26 resources
// in directory order, the version resource at index 25; and each fixture is what it claims.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "FileBytes.h"
#include "ResourceModule.h"

using namespace kestrand;
using kestrand::test::FileBytes;

namespace {

// Opens DLLs as resource modules through the engine and compares the numeric type and name of
// every resource, in listing order, with a fixed set. The expected lists for the altered fixtures
// are derived from that one set by inserting or removing an entry, so a change to the set carries
// over to them. A second test ties the engine's bytes for the last resource to the generated
// version file.
struct Entry {
    std::uint16_t type, name;
    bool operator==(const Entry&) const = default;
};

void PrintTo(const Entry& e, std::ostream* out) { *out << "(" << e.type << ", " << e.name << ")"; }

const std::vector<Entry> kPluginSet = {
    {1, 6},    {1, 7},    {2, 26567}, {2, 30994}, {2, 30995}, {2, 30996},  {3, 1},    {3, 2},    {3, 3},
    {3, 4},    {3, 5},    {5, 30721}, {6, 3841},  {6, 3842},  {6, 3843},   {6, 3857}, {6, 3858}, {6, 3859},
    {6, 3865}, {6, 3866}, {6, 3867},  {6, 3868},  {6, 3869},  {12, 30977}, {14, 1},   {16, 1},
};

std::vector<Entry> Listed(const TResourceModule& module) {
    std::vector<Entry> listed;
    for (std::size_t i = 0; i < module.ResourceCount(); ++i) {
        const TResource& resource = module.ResourceAt(i);
        EXPECT_EQ(resource.LanguageId(), 1033) << i;
        EXPECT_TRUE(resource.ResourceType().IsNumber() && resource.ResourceName().IsNumber()) << i;
        // Number() is asked for only when both ids are numeric; a resource with a string id has
        // already failed above and is left out of the list.
        if (resource.ResourceType().IsNumber() && resource.ResourceName().IsNumber()) {
            listed.push_back({resource.ResourceType().Number(), resource.ResourceName().Number()});
        }
    }
    return listed;
}

std::vector<Entry> Without(std::vector<Entry> entries, Entry gone) {
    std::erase_if(entries, [&](const Entry& e) { return e.type == gone.type && e.name == gone.name; });
    return entries;
}

// at counts in the list before insertion and must not exceed its size. With 23, {10, 1} lands
// before {12, 30977}, and {16, 1} moves from index 25 to 26.
std::vector<Entry> With(std::vector<Entry> entries, std::size_t at, Entry extra) {
    entries.insert(entries.begin() + static_cast<std::ptrdiff_t>(at), extra);
    return entries;
}

}  // namespace

TEST(PluginResourceSet, EngineListsEachModuleInDirectoryOrder) {
    std::vector<std::pair<std::string, std::vector<Entry>>> cases = {
        {"PluginResources.dll", kPluginSet},
        {"PluginForeignCompany.dll", kPluginSet},
        // RCDATA 1 sorts in before the group cursor: the group icon moves to index 25.
        {"PluginExtraResource.dll", With(kPluginSet, 23, {10, 1})},
        {"PluginFewerResources.dll", Without(kPluginSet, {5, 30721})},
    };
    // An empty SHIPPED_PLUGIN adds no case. Otherwise it is used as a path as it stands, while the
    // fixture names get FIXTURE_DIR in front.
    std::string shipped = SHIPPED_PLUGIN;
    if (!shipped.empty()) cases.emplace_back(shipped, kPluginSet);

    for (const auto& [file, expected] : cases) {
        SCOPED_TRACE(file);
        std::string path = file == shipped ? file : std::string(FIXTURE_DIR) + "/" + file;
        TResourceModule module;
        module.SetFileName(path);
        EXPECT_EQ(Listed(module), expected);
    }
}

TEST(PluginResourceSet, VersionResourceAtIndex25HoldsTheGeneratedBytesUnchanged) {
    TResourceModule module;
    module.SetFileName(std::string(FIXTURE_DIR) + "/PluginResources.dll");
    ASSERT_EQ(module.ResourceCount(), 26u);
    const TResource& version = module.ResourceAt(25);
    EXPECT_EQ(version.ResourceType(), TResourceId(std::uint16_t{16}));
    auto stored = version.Data()->Bytes();
    std::vector<std::uint8_t> generated = FileBytes(VERSION_BIN);
    // Two empty ranges would compare equal, so the generated file must have content before the
    // comparison means anything.
    ASSERT_FALSE(generated.empty());
    EXPECT_TRUE(std::equal(stored.begin(), stored.end(), generated.begin(), generated.end()));
}
