// The plug-in's declaration after the engine re-encoded it, read as a browser reads it: the
// system's version API, the first translation, then the values under a table key the browser
// builds itself in lower case. The re-encoding writes that key in upper case; the API's key
// comparison ignores case, so the browser still finds the values.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "ResourceModule.h"
#include "ResourceVersion.h"

using namespace kestrand;

namespace {

constexpr const char* kMimeTypes = "application/zip|application/x-tar|";
constexpr const char* kExtensions = "zip|tar|";

// What the editor's "Set" does to the plug-in file.
void SetDeclaration(const std::string& path) {
    TResourceModule module;
    module.SetFileName(path);
    TResource& listed = module.ResourceAt(25);
    auto version = TVersionInfoResource::CreateNew(&module, listed.ResourceName());
    version->SetData(listed.Data());
    version->SetKeyValue("MIMEType", kMimeTypes);
    version->SetKeyValue("FileExtents", kExtensions);
    version->Changed();
    module.SaveResources();
}

bool ContainsUtf16(const std::vector<char>& block, const std::u16string& text) {
    const char* begin = reinterpret_cast<const char*>(text.data());
    return std::search(block.begin(), block.end(), begin, begin + 2 * text.size()) != block.end();
}

std::string QueryText(std::vector<char>& block, const std::string& path) {
    char* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueA(block.data(), path.c_str(), reinterpret_cast<void**>(&value), &length) || value == nullptr) {
        ADD_FAILURE() << "VerQueryValue found nothing at " << path;
        return {};
    }
    return value;
}

TEST(BrowserLookup, FindsTheReencodedDeclarationUnderTheLowerCaseTableKey) {
    const auto folder = std::filesystem::temp_directory_path() / "kestrand-browser-lookup";
    std::filesystem::create_directories(folder);
    const std::string plugin = (folder / "NPKestrand.dll").string();
    std::filesystem::copy_file(PLUGIN_FIXTURE, plugin, std::filesystem::copy_options::overwrite_existing);
    SetDeclaration(plugin);

    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeA(plugin.c_str(), &ignored);
    ASSERT_GT(size, 0u) << GetLastError();
    std::vector<char> block(size);
    ASSERT_TRUE(GetFileVersionInfoA(plugin.c_str(), 0, size, block.data())) << GetLastError();
    // The engine wrote the key in upper case: the lookup below is not an exact match.
    EXPECT_TRUE(ContainsUtf16(block, u"040904E4"));
    EXPECT_FALSE(ContainsUtf16(block, u"040904e4"));

    WORD* translation = nullptr;
    UINT length = 0;
    ASSERT_TRUE(
        VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length));
    ASSERT_GE(length, 4u);
    char table[32];
    std::snprintf(table, sizeof table, "\\StringFileInfo\\%04x%04x\\", translation[0], translation[1]);
    ASSERT_STREQ(table, "\\StringFileInfo\\040904e4\\");

    EXPECT_EQ(QueryText(block, std::string(table) + "MIMEType"), kMimeTypes);
    EXPECT_EQ(QueryText(block, std::string(table) + "FileExtents"), kExtensions);
    std::filesystem::remove_all(folder);
}

}  // namespace
