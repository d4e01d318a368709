// What restool's version editing writes, read back through Windows' own version API (Wine's):
// the strings of every table, the fixed record's numbers, and a version resource made new.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <string>
#include <vector>

#include "OwnedHandles.h"
#include "ResourceModule.h"
#include "ScratchFolder.h"
#include "VersionEdit.h"

namespace kestrand::restool {
namespace {

namespace fs = std::filesystem;

struct VersionInfo {
    std::vector<std::uint8_t> block;

    explicit VersionInfo(const fs::path& file) {
        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeW(file.wstring().c_str(), &ignored);
        EXPECT_GT(size, 0u) << file;
        block.resize(size);
        EXPECT_TRUE(GetFileVersionInfoW(file.wstring().c_str(), 0, size, block.data()));
    }
    std::wstring String(const std::wstring& table, const std::wstring& key) {
        void* value = nullptr;
        UINT length = 0;
        const std::wstring path = L"\\StringFileInfo\\" + table + L"\\" + key;
        if (!VerQueryValueW(block.data(), path.c_str(), &value, &length)) return L"(none)";
        return static_cast<const wchar_t*>(value);
    }
    VS_FIXEDFILEINFO Fixed() {
        void* value = nullptr;
        UINT length = 0;
        EXPECT_TRUE(VerQueryValueW(block.data(), L"\\", &value, &length));
        EXPECT_EQ(length, sizeof(VS_FIXEDFILEINFO));
        return *static_cast<const VS_FIXEDFILEINFO*>(value);
    }
};

fs::path Edited(const test::ScratchFolder& scratch, const char* fixture, std::vector<std::string> words) {
    const fs::path copy = scratch.Path() / fixture;
    fs::copy_file(fs::path(KESTRAND_RESTOOL_FIXTURES) / fixture, copy);
    TResourceModule module;
    module.SetFileName(copy.string());
    ApplyVersionEdits(module, ParseVersionEdits(words));
    module.SaveResources();
    return copy;
}

TEST(VersionApi, ReadsEveryTableAndTheFixedNumbers) {
    test::ScratchFolder scratch("restool-api");
    const fs::path file =
        Edited(scratch, "multi.dll", {"FileVersion", "9.8.7.6", "ProductVersion", "5.4", "CompanyName", "Stamped"});
    VersionInfo info(file);
    for (const wchar_t* table : {L"040904B0", L"040704B0"}) {
        EXPECT_EQ(info.String(table, L"FileVersion"), L"9.8.7.6");
        EXPECT_EQ(info.String(table, L"ProductVersion"), L"5.4");
        EXPECT_EQ(info.String(table, L"CompanyName"), L"Stamped");
    }
    EXPECT_EQ(info.String(L"040704B0", L"FileDescription"), L"Testmodul");
    const VS_FIXEDFILEINFO fixed = info.Fixed();
    EXPECT_EQ(fixed.dwFileVersionMS, 0x00090008u);
    EXPECT_EQ(fixed.dwFileVersionLS, 0x00070006u);
    EXPECT_EQ(fixed.dwProductVersionMS, 0x00050004u);
    EXPECT_EQ(fixed.dwProductVersionLS, 0u);
}

TEST(VersionApi, ReadsANewVersionResource) {
    test::ScratchFolder scratch("restool-api");
    const fs::path file = Edited(scratch, "noversion.dll", {"FileVersion", "1.2.3.4", "ProductName", "New"});
    VersionInfo info(file);
    EXPECT_EQ(info.String(L"040904B0", L"ProductName"), L"New");
    EXPECT_EQ(info.String(L"040904B0", L"FileVersion"), L"1.2.3.4");
    const VS_FIXEDFILEINFO fixed = info.Fixed();
    EXPECT_EQ(fixed.dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed.dwFileVersionMS, 0x00010002u);
    EXPECT_EQ(fixed.dwFileVersionLS, 0x00030004u);
    EXPECT_EQ(fixed.dwFileType, static_cast<DWORD>(VFT_DLL));
    void* value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(info.block.data(), L"\\VarFileInfo\\Translation", &value, &length));
    ASSERT_EQ(length, 4u);
    EXPECT_EQ(*static_cast<const DWORD*>(value), 0x04B00409u);
}

// A Japanese system looks up the Japanese version resource: both languages' resources carry the
// stamp, as the system finds them by language.
TEST(VersionApi, EveryLanguageFindsTheStamp) {
    test::ScratchFolder scratch("restool-api");
    const fs::path file = Edited(scratch, "languages.dll", {"FileVersion", "2.0.0.1"});
    const ModuleHandle module(LoadLibraryExW(file.wstring().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
    ASSERT_TRUE(module.Valid());
    for (const LANGID language :
         {MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT)}) {
        const HRSRC found = FindResourceExW(module.Get(), MAKEINTRESOURCEW(16), MAKEINTRESOURCEW(1), language);
        ASSERT_NE(found, nullptr) << language;
        const auto* bytes = static_cast<const std::uint8_t*>(LockResource(LoadResource(module.Get(), found)));
        // The version functions want a block of their own to read from.
        std::vector<std::uint8_t> block(bytes, bytes + SizeofResource(module.Get(), found));
        void* value = nullptr;
        UINT length = 0;
        ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", &value, &length)) << language;
        EXPECT_EQ(static_cast<const VS_FIXEDFILEINFO*>(value)->dwFileVersionMS, 0x00020000u) << language;
        EXPECT_EQ(static_cast<const VS_FIXEDFILEINFO*>(value)->dwFileVersionLS, 0x00000001u) << language;
        const std::wstring table = language == 0x0409 ? L"040904B0" : L"041104B0";
        ASSERT_TRUE(
            VerQueryValueW(block.data(), (L"\\StringFileInfo\\" + table + L"\\FileVersion").c_str(), &value, &length))
            << language;
        EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(value)), L"2.0.0.1") << language;
    }
}

}  // namespace
}  // namespace kestrand::restool
