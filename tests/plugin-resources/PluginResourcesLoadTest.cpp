// The plug-in's resources as the platform's resource functions see them: enumeration order,
// and every standard and own resource loads as what it is meant to be.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "OwnedHandles.h"

namespace {

using namespace kestrand;

// Runs the same checks over each module path in PLUGIN_MODULES, split at '|', so every module must
// offer the same resources. Each test maps its module as data and asks Windows for the resources:
// three nested enumeration callbacks collect the listing, and the other tests load icons, cursors,
// bitmaps, strings and the dialog and inspect the resulting objects. "a|b" gives two paths; an
// empty string or a trailing '|' gives an empty path rather than none.
std::vector<std::string> ModulePaths() {
    std::vector<std::string> paths;
    std::string all = PLUGIN_MODULES;
    for (std::size_t start = 0; start <= all.size();) {
        std::size_t end = all.find('|', start);
        if (end == std::string::npos) end = all.size();
        paths.push_back(all.substr(start, end - start));
        start = end + 1;
    }
    return paths;
}

struct Listed {
    unsigned type, name, language;
    bool operator==(const Listed&) const = default;
};

void PrintTo(const Listed& entry, std::ostream* out) {
    *out << "(" << entry.type << ", " << entry.name << ", " << entry.language << ")";
}

// State shared by the three callbacks through their context argument. type and name hold the ids
// the enumeration is currently inside, so OnLanguage can write a full entry; named records that a
// string id turned up.
struct Enumeration {
    HMODULE module;
    std::vector<Listed> listed;
    bool named = false;
    ULONG_PTR type = 0;
    ULONG_PTR name = 0;
};

BOOL CALLBACK OnLanguage(HMODULE, LPCWSTR, LPCWSTR, WORD language, LONG_PTR context) {
    auto& e = *reinterpret_cast<Enumeration*>(context);
    e.listed.push_back({static_cast<unsigned>(e.type), static_cast<unsigned>(e.name), language});
    return TRUE;
}

BOOL CALLBACK OnName(HMODULE module, LPCWSTR type, LPWSTR name, LONG_PTR context) {
    auto& e = *reinterpret_cast<Enumeration*>(context);
    if (!IS_INTRESOURCE(name)) e.named = true;
    e.name = reinterpret_cast<ULONG_PTR>(name);
    // The inner result is passed on, so a failure below stops the outer enumeration too and
    // EnumResourceTypesW returns FALSE to the test.
    return EnumResourceLanguagesW(module, type, name, OnLanguage, context);
}

BOOL CALLBACK OnType(HMODULE module, LPWSTR type, LONG_PTR context) {
    auto& e = *reinterpret_cast<Enumeration*>(context);
    // A string type has no number to list. TRUE skips it and lets the enumeration go on; the test
    // then fails on named.
    if (!IS_INTRESOURCE(type)) {
        e.named = true;
        return TRUE;
    }
    e.type = reinterpret_cast<ULONG_PTR>(type);
    return EnumResourceNamesW(module, type, OnName, context);
}

class PluginResources : public testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        // As a data file the module is mapped without running DllMain or resolving imports. A
        // failed ASSERT in SetUp keeps the test body from running with a null module.
        module_ = ModuleHandle(LoadLibraryExA(GetParam().c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE));
        ASSERT_TRUE(module_.Valid()) << GetParam() << ": error " << GetLastError();
    }
    HMODULE Module() const { return module_.Get(); }

private:
    ModuleHandle module_;
};

TEST_P(PluginResources, EnumerateTheSetInOrderWithTheVersionLast) {
    const std::vector<Listed> expected = {
        {1, 6, 1033},    {1, 7, 1033},    {2, 26567, 1033}, {2, 30994, 1033}, {2, 30995, 1033}, {2, 30996, 1033},
        {3, 1, 1033},    {3, 2, 1033},    {3, 3, 1033},     {3, 4, 1033},     {3, 5, 1033},     {5, 30721, 1033},
        {6, 3841, 1033}, {6, 3842, 1033}, {6, 3843, 1033},  {6, 3857, 1033},  {6, 3858, 1033},  {6, 3859, 1033},
        {6, 3865, 1033}, {6, 3866, 1033}, {6, 3867, 1033},  {6, 3868, 1033},  {6, 3869, 1033},  {12, 30977, 1033},
        {14, 1, 1033},   {16, 1, 1033},
    };
    Enumeration e{Module(), {}};
    ASSERT_TRUE(EnumResourceTypesW(Module(), OnType, reinterpret_cast<LONG_PTR>(&e)));
    EXPECT_FALSE(e.named);
    EXPECT_EQ(e.listed, expected);
}

TEST_P(PluginResources, IconGroupOffersEverySizeFromItsOwnImages) {
    HRSRC found = FindResourceW(Module(), MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(14));
    ASSERT_NE(found, nullptr);
    auto* group = static_cast<PBYTE>(LockResource(LoadResource(Module(), found)));
    ASSERT_NE(group, nullptr);
    // This searches the group's directory and returns the name of the best image for 48 by 48: 5
    // is the resource {3, 5} of the listing.
    EXPECT_EQ(LookupIconIdFromDirectoryEx(group, TRUE, 48, 48, LR_DEFAULTCOLOR), 5);
    for (int size : {16, 32, 48}) {
        IconHandle icon(static_cast<HICON>(LoadImageW(Module(), MAKEINTRESOURCEW(1), IMAGE_ICON, size, size, 0)));
        ASSERT_TRUE(icon.Valid()) << size;
        ICONINFO info{};
        ASSERT_TRUE(GetIconInfo(icon.Get(), &info));
        // GetIconInfo creates two bitmaps that the caller must delete, so the mask needs an owner
        // although it is not measured.
        BitmapHandle colour(info.hbmColor), mask(info.hbmMask);
        BITMAP bitmap{};
        ASSERT_TRUE(GetObjectW(info.hbmColor, sizeof bitmap, &bitmap));
        EXPECT_EQ(bitmap.bmWidth, size);
        EXPECT_EQ(bitmap.bmHeight, size);
    }
}

TEST_P(PluginResources, HelpCursorHasBothImagesAndItsHotSpot) {
    HRSRC found = FindResourceW(Module(), MAKEINTRESOURCEW(30977), MAKEINTRESOURCEW(12));
    ASSERT_NE(found, nullptr);
    auto* group = static_cast<PBYTE>(LockResource(LoadResource(Module(), found)));
    ASSERT_NE(group, nullptr);
    // FALSE asks for a cursor. The answers 6 and 7 are the resources {1, 6} and {1, 7} of the
    // listing.
    EXPECT_EQ(LookupIconIdFromDirectoryEx(group, FALSE, 32, 32, LR_MONOCHROME), 6);
    EXPECT_EQ(LookupIconIdFromDirectoryEx(group, FALSE, 16, 16, LR_MONOCHROME), 7);
    struct Case {
        int size;
        DWORD hot;
    };
    // hot stands for both coordinates: (2, 2) in the 32 pixel image and (1, 1) in the 16 pixel
    // one.
    for (auto [size, hot] : {Case{32, 2}, Case{16, 1}}) {
        CursorHandle cursor(
            static_cast<HCURSOR>(LoadImageW(Module(), MAKEINTRESOURCEW(30977), IMAGE_CURSOR, size, size, 0)));
        ASSERT_TRUE(cursor.Valid()) << size;
        ICONINFO info{};
        ASSERT_TRUE(GetIconInfo(cursor.Get(), &info));
        BitmapHandle colour(info.hbmColor), mask(info.hbmMask);
        EXPECT_FALSE(info.fIcon);
        EXPECT_EQ(info.xHotspot, hot) << size;
        EXPECT_EQ(info.yHotspot, hot) << size;
    }
}

TEST_P(PluginResources, BitmapsHaveTheirSizesIn16Colours) {
    struct Case {
        int id, width, height;
    };
    for (auto [id, width, height] :
         {Case{26567, 70, 39}, Case{30994, 12, 10}, Case{30995, 39, 13}, Case{30996, 33, 11}}) {
        // Size 0, 0 without LR_DEFAULTSIZE keeps the stored size. LR_CREATEDIBSECTION keeps the
        // stored colour depth, here 4 bits for 16 colours, instead of converting to the display's;
        // without it GetObjectW would fill just a BITMAP and the size check below would fail.
        BitmapHandle bitmap(
            static_cast<HBITMAP>(LoadImageW(Module(), MAKEINTRESOURCEW(id), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)));
        ASSERT_TRUE(bitmap.Valid()) << id;
        DIBSECTION section{};
        ASSERT_EQ(GetObjectW(bitmap.Get(), sizeof section, &section), static_cast<int>(sizeof section)) << id;
        EXPECT_EQ(section.dsBmih.biWidth, width) << id;
        EXPECT_EQ(section.dsBmih.biHeight, height) << id;
        EXPECT_EQ(section.dsBmih.biBitCount, 4) << id;
    }
}

TEST_P(PluginResources, EveryStringBlockServesItsTexts) {
    struct Case {
        UINT id;
        const wchar_t* text;
    };
    // A string block holds 16 consecutive ids and is named id / 16 + 1: 61440 gives 3841 and 61888
    // gives 3869. These ids touch each of the 11 type 6 resources of the listing; 61444 and 61476
    // are second ids in blocks 3841 and 3843. Where text is null, the string only has to be
    // non-empty.
    const Case cases[] = {
        {61440, L"Open"},
        {61444, L"an unnamed file"},
        {61456, L"&Hide"},
        {61472, L"No error message is available."},
        {61476, L"An unknown error has occurred."},
        {61696, L"Invalid filename."},
        {61712, L"Please enter an integer."},
        {61728, L"Unexpected file format."},
        {61824, nullptr},
        {61840, nullptr},
        {61856, L"No error occurred."},
        {61872, nullptr},
        {61888, L"pixels"},
    };
    for (const auto& c : cases) {
        wchar_t text[256] = {};
        int length = LoadStringW(Module(), c.id, text, 256);
        EXPECT_GT(length, 0) << c.id;
        if (c.text) {
            EXPECT_STREQ(text, c.text) << c.id;
        }
    }
}

// TRUE for WM_INITDIALOG lets the system set the initial focus; FALSE for other messages leaves
// them to the dialog manager.
INT_PTR CALLBACK KeepDialog(HWND, UINT message, WPARAM, LPARAM) { return message == WM_INITDIALOG; }

// A missing control leaves the zeroed buffer as it is, so the result is empty and the comparison
// fails. Text beyond 127 characters is cut.
std::wstring WindowText(HWND window) {
    wchar_t text[128] = {};
    GetWindowTextW(window, text, 128);
    return text;
}

TEST_P(PluginResources, NewDialogBuildsWithItsControls) {
    WindowHandle dialog(CreateDialogParamW(Module(), MAKEINTRESOURCEW(30721), nullptr, KeepDialog, 0));
    ASSERT_TRUE(dialog.Valid()) << GetLastError();
    EXPECT_EQ(WindowText(dialog.Get()), L"New");
    EXPECT_EQ(WindowText(GetDlgItem(dialog.Get(), IDOK)), L"OK");
    EXPECT_EQ(WindowText(GetDlgItem(dialog.Get(), IDCANCEL)), L"Cancel");
    EXPECT_EQ(WindowText(GetDlgItem(dialog.Get(), 57670)), L"&Help");
    wchar_t className[64] = {};
    ASSERT_TRUE(GetClassNameW(GetDlgItem(dialog.Get(), 100), className, 64));
    EXPECT_EQ(CompareStringOrdinal(className, -1, L"ListBox", -1, TRUE), CSTR_EQUAL);
    // The dialog owns this font, so it is read here and not deleted.
    auto font = reinterpret_cast<HFONT>(SendMessageW(dialog.Get(), WM_GETFONT, 0, 0));
    LOGFONTW logFont{};
    ASSERT_TRUE(GetObjectW(font, sizeof logFont, &logFont));
    EXPECT_STREQ(logFont.lfFaceName, L"MS Shell Dlg");
}

// Test names take letters, digits and underscores and must be unique, so the path is cut to its
// base name: out/PluginResources.dll becomes PluginResources. Without a separator, npos + 1 wraps
// to 0 and the whole string is kept. Two modules with the same base name would clash.
std::string ModuleName(const testing::TestParamInfo<std::string>& info) {
    std::string name = info.param.substr(info.param.find_last_of("/\\") + 1);
    return name.substr(0, name.find('.'));
}

INSTANTIATE_TEST_SUITE_P(Modules, PluginResources, testing::ValuesIn(ModulePaths()), ModuleName);

}  // namespace
