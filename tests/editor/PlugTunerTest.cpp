// PlugTuner under Wine, driven as a user drives it: the real program, real registry, real files.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <thread>
#include <utility>

#include "BuildSettings.h"
#include "ControlIds.h"
#include "PlugTunerSession.h"

namespace kestrand::editor::testing {
namespace {

using Pair = std::pair<std::string, std::string>;  // extension, MIME type

const std::set<Pair> kShippedPairs = {
    {"zip", "application/zip"},          {"tar", "application/x-gtar"}, {"tar", "application/x-tar"},
    {"exe", "application/octet-stream"}, {"doc", "application/msword"}, {"zip", "application/x-zip-compressed"},
    {"exe", "application/x-msdownload"},
};

const std::string kCannotOpenPlugin =
    "Cannot open the Kestrand Plug-In!\rPlease download the package again and reinstall...";
const std::string kNotAPlugin = "This utility can only edit Kestrand Plugins!";
const std::string kNotTheMakersPlugin =
    "This utility can only edit Kestrand Plugins!\rYou are currently trying to modify:\r\r";
const std::string kCannotOpenCatalogue =
    "Cannot open the Mime.ini file!\rPlease download the package again and reinstall...";

std::string Trimmed(std::string text) {
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= 32) text.erase(text.begin());
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 32) text.pop_back();
    return text;
}

std::multiset<Pair> TickedPairs(const std::vector<ListRow>& rows) {
    std::multiset<Pair> pairs;
    for (const auto& row : rows)
        if (row.ticked) pairs.insert({Trimmed(row.extension), Trimmed(row.mimeType)});
    return pairs;
}

std::multiset<Pair> DeclaredPairs(const Declaration& declaration) {
    std::multiset<Pair> pairs;
    std::string exts = declaration.fileExtents;
    std::string mimes = declaration.mimeTypes;
    while (!mimes.empty()) {
        const auto m = mimes.find('|');
        const auto e = exts.find('|');
        pairs.insert({exts.substr(0, e), mimes.substr(0, m)});
        exts = e == std::string::npos ? "" : exts.substr(e + 1);
        mimes = m == std::string::npos ? "" : mimes.substr(m + 1);
    }
    return pairs;
}

void ExpectWarning(const BoxContent& box, const std::string& text) {
    EXPECT_EQ(box.caption, "Warnung");
    EXPECT_EQ(box.text, text);
    EXPECT_TRUE(box.warningIcon);
    EXPECT_EQ(box.buttons, 1);
}

bool ListIsSorted(const std::vector<ListRow>& rows) {
    auto upper = [](std::string text) {
        for (char& c : text)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        return text;
    };
    return std::is_sorted(rows.begin(), rows.end(),
                          [&](const ListRow& a, const ListRow& b) { return upper(a.extension) < upper(b.extension); });
}

class PlugTuner : public ::testing::Test {
protected:
    RegistryGuard registry;
};

TEST_F(PlugTuner, RoadOfOneEdit) {
    ProgramFolder folder("edit");
    const fs::path plugin = folder.Copy("NPKestrand.dll");
    RegistryGuard::SetPluginValue(plugin.string());

    Session tuner(folder.Program());
    HWND main = tuner.WaitForMainWindow();
    ASSERT_NE(main, nullptr);
    EXPECT_FALSE(tuner.CurrentBox().has_value());
    EXPECT_EQ(tuner.ControlText(ids::kPath), plugin.string());
    EXPECT_TRUE(tuner.ControlEnabled(ids::kSet));
    EXPECT_TRUE(tuner.ControlEnabled(ids::kReset));
    EXPECT_FALSE(IsWindowVisible(tuner.Control(ids::kProgressBar)));

    EXPECT_GT(tuner.RowCount(), 1000u);
    const auto ticked = TickedPairs(tuner.TickedRows());
    EXPECT_EQ(std::set<Pair>(ticked.begin(), ticked.end()), kShippedPairs);
    EXPECT_EQ(ticked.size(), kShippedPairs.size());

    const int gtar = tuner.RowIndex("tar", " application/x-gtar");
    ASSERT_GE(gtar, 0);
    tuner.FocusAndSelectRow(gtar);
    tuner.PressKey(tuner.Control(ids::kList), VK_SPACE);
    ASSERT_TRUE(Session::WaitFor([&] { return !tuner.RowTicked(gtar); }));

    tuner.Click(ids::kSet);
    ASSERT_TRUE(tuner.WaitForExit());
    EXPECT_FALSE(tuner.CurrentBox().has_value());

    const Declaration written = ReadDeclaration(plugin);
    EXPECT_EQ(written.fileExtents, "doc|exe|exe|tar|zip|zip|");
    auto expected = std::multiset<Pair>(kShippedPairs.begin(), kShippedPairs.end());
    expected.erase({"tar", "application/x-gtar"});
    EXPECT_EQ(DeclaredPairs(written), expected);
    EXPECT_EQ(RegistryGuard::PluginValue(), plugin.string());
}

TEST_F(PlugTuner, FirstStartWithoutRememberedPath) {
    ProgramFolder folder("first");
    RegistryGuard::DeleteKey();

    Session tuner(folder.Program());
    const BoxContent box = tuner.WaitForBox();
    ExpectWarning(box, kCannotOpenPlugin);
    EXPECT_EQ(tuner.MainWindow(), nullptr) << "the window shows only after its creation handler";
    tuner.PressOk(box);

    ASSERT_NE(tuner.WaitForMainWindow(), nullptr);
    EXPECT_FALSE(tuner.CurrentBox().has_value());
    EXPECT_EQ(tuner.ControlText(ids::kPath), "");
    EXPECT_FALSE(tuner.ControlEnabled(ids::kSet));
    EXPECT_FALSE(tuner.ControlEnabled(ids::kReset));
    EXPECT_GT(tuner.RowCount(), 1000u);
    EXPECT_TRUE(tuner.TickedRows().empty());

    tuner.Click(ids::kAbort);
    ASSERT_TRUE(tuner.WaitForExit());
    EXPECT_TRUE(RegistryGuard::KeyExists());
    EXPECT_FALSE(RegistryGuard::PluginValue().has_value());
}

TEST_F(PlugTuner, BrowseChoosesThePluginThenLoadsAndChecks) {
    ProgramFolder folder("browse");
    const fs::path plugin = folder.Copy("NPKestrand.dll");
    RegistryGuard::DeleteKey();

    Session tuner(folder.Program());
    tuner.PressOk(tuner.WaitForBox());  // no plug-in remembered yet
    ASSERT_NE(tuner.WaitForMainWindow(), nullptr);
    EXPECT_TRUE(tuner.TickedRows().empty());

    tuner.Click(ids::kBrowse);
    HWND dialog = nullptr;
    ASSERT_TRUE(Session::WaitFor([&] { return (dialog = tuner.FindWindowOfClass("#32770")) != nullptr; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    // The file name box of the dialog (a combo box in the explorer style, an edit before it).
    HWND name = GetDlgItem(dialog, 0x47C);
    if (name == nullptr) name = GetDlgItem(dialog, 0x480);
    ASSERT_NE(name, nullptr);
    const std::string path = plugin.string();
    SendMessageA(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);

    ASSERT_TRUE(Session::WaitFor([&] { return tuner.ControlText(ids::kPath) == path; }));
    ASSERT_TRUE(Session::WaitFor([&] { return tuner.ControlEnabled(ids::kSet) && tuner.ControlEnabled(ids::kReset); }));
    ASSERT_TRUE(Session::WaitFor([&] { return TickedPairs(tuner.TickedRows()).size() == kShippedPairs.size(); }));
    EXPECT_FALSE(tuner.CurrentBox().has_value());
    tuner.Click(ids::kAbort);
    ASSERT_TRUE(tuner.WaitForExit());
    EXPECT_EQ(RegistryGuard::PluginValue(), path);
}

TEST_F(PlugTuner, RefusedModuleEndsTheProgramWithoutStoringThePath) {
    const struct {
        const char* fixture;
        std::string text;
    } cases[] = {
        {"PluginFewerResources.dll", kNotAPlugin},
        {"PluginForeignCompany.dll", kNotTheMakersPlugin + "Kestrand Tavolen Plug-In (Netscape, Opera and Mozilla)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        ProgramFolder folder("refused");
        const fs::path plugin = folder.Copy(c.fixture);
        RegistryGuard::SetPluginValue(plugin.string());

        Session tuner(folder.Program());
        const BoxContent box = tuner.WaitForBox();
        ExpectWarning(box, c.text);
        // Whatever is stored from now on would come from closing the window.
        RegistryGuard::DeleteKey();
        tuner.PressOk(box);
        ASSERT_TRUE(tuner.WaitForExit());
        EXPECT_FALSE(RegistryGuard::PluginValue().has_value());
    }
}

TEST_F(PlugTuner, MissingCatalogueLeavesTheListEmptyAndThePluginUnchecked) {
    ProgramFolder folder("nocatalogue", false);
    const fs::path plugin = folder.Copy("NPKestrand.dll");
    RegistryGuard::SetPluginValue(plugin.string());

    Session tuner(folder.Program());
    const BoxContent box = tuner.WaitForBox();
    ExpectWarning(box, kCannotOpenCatalogue);
    tuner.PressOk(box);
    ASSERT_NE(tuner.WaitForMainWindow(), nullptr);
    EXPECT_FALSE(tuner.CurrentBox().has_value());
    EXPECT_TRUE(tuner.Rows().empty());
    EXPECT_TRUE(tuner.ControlEnabled(ids::kSet));
    tuner.Click(ids::kAbort);
    EXPECT_TRUE(tuner.WaitForExit());
}

TEST_F(PlugTuner, CatalogueLinesAndDeclaredPairsMeetInTheList) {
    ProgramFolder folder("catalogue");
    folder.WriteCatalogue(
        "// application/zip zip\r\n"
        "application/zip zip  jar\r\n"
        "text/plain\r\n"
        "\r\n"
        "application/x-tar tar\n"
        "application/msword DOC\r"
        "application/zip zip");
    const fs::path plugin = folder.Copy("NPKestrand.dll");
    RegistryGuard::SetPluginValue(plugin.string());

    Session tuner(folder.Program());
    ASSERT_NE(tuner.WaitForMainWindow(), nullptr);
    // The bar ran over the seven lines (0 to 6) and is gone again.
    HWND bar = tuner.Control(ids::kProgressBar);
    EXPECT_EQ(SendMessageA(bar, PBM_GETRANGE, FALSE, 0), 6);
    EXPECT_EQ(SendMessageA(bar, PBM_GETPOS, 0, 0), 6);
    EXPECT_FALSE(IsWindowVisible(bar));
    const auto rows = tuner.Rows();
    EXPECT_TRUE(ListIsSorted(rows));
    // Catalogue rows (zip twice, jar, tar, DOC), then the declared pairs the catalogue lacks.
    const std::multiset<Pair> shown = [&] {
        std::multiset<Pair> all;
        for (const auto& row : rows) all.insert({Trimmed(row.extension), Trimmed(row.mimeType)});
        return all;
    }();
    const std::multiset<Pair> expected = {
        {"zip", "application/zip"},          {"zip", "application/zip"},
        {"jar", "application/zip"},          {"tar", "application/x-tar"},
        {"DOC", "application/msword"},       {"tar", "application/x-gtar"},
        {"exe", "application/octet-stream"}, {"zip", "application/x-zip-compressed"},
        {"exe", "application/x-msdownload"},
    };
    EXPECT_EQ(shown, expected);
    for (const auto& row : rows)
        EXPECT_EQ(row.ticked, Trimmed(row.extension) != "jar") << row.extension << row.mimeType;
    tuner.Click(ids::kAbort);
    EXPECT_TRUE(tuner.WaitForExit());
}

TEST_F(PlugTuner, ReadOnlyPluginOnSetShowsTheErrorAndKeepsEverything) {
    ProgramFolder folder("readonly");
    const fs::path plugin = folder.Copy("NPKestrand.dll");
    RegistryGuard::SetPluginValue(plugin.string());
    ASSERT_TRUE(SetFileAttributesA(plugin.string().c_str(), FILE_ATTRIBUTE_READONLY));
    // The tests run as root, whom the attribute does not stop: a reader that shares no writing
    // protects the file the way a write protection does.
    HANDLE reader =
        CreateFileA(plugin.string().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    const std::unique_ptr<void, decltype(&CloseHandle)> readerGuard(reader, &CloseHandle);
    const auto before = FileBytes(plugin);

    Session tuner(folder.Program());
    ASSERT_NE(tuner.WaitForMainWindow(), nullptr);
    const int gtar = tuner.RowIndex("tar", " application/x-gtar");
    ASSERT_GE(gtar, 0);
    tuner.FocusAndSelectRow(gtar);
    tuner.PressKey(tuner.Control(ids::kList), VK_SPACE);
    ASSERT_TRUE(Session::WaitFor([&] { return !tuner.RowTicked(gtar); }));
    const auto ticks = tuner.Ticks();
    ASSERT_FALSE(ticks[static_cast<std::size_t>(gtar)]);

    tuner.Click(ids::kSet);
    const BoxContent box = tuner.WaitForBox();
    EXPECT_EQ(box.caption, "Kestrand - Plug-In Modification");
    EXPECT_TRUE(box.stopIcon);
    EXPECT_EQ(box.buttons, 1);
    // The user learns which file could not be written.
    EXPECT_NE(box.text.find(plugin.string()), std::string::npos) << box.text;
    tuner.PressOk(box);

    EXPECT_NE(tuner.MainWindow(), nullptr);
    EXPECT_EQ(tuner.Ticks(), ticks);
    EXPECT_EQ(FileBytes(plugin), before);
    tuner.Click(ids::kAbort);
    EXPECT_TRUE(tuner.WaitForExit());
}

class PlugTunerDialog : public PlugTuner {
protected:
    void SetUp() override {
        // A short catalogue keeps reading the list from the test quick.
        folder.WriteCatalogue("application/zip zip\r\ntext/plain txt asc\r\napplication/pdf pdf\r\nimage/png png\r\n");
        plugin = folder.Copy("NPKestrand.dll");
        RegistryGuard::SetPluginValue(plugin.string());
        tuner = std::make_unique<Session>(folder.Program());
        ASSERT_NE(tuner->WaitForMainWindow(), nullptr);
    }
    void TearDown() override {
        if (tuner) tuner->Click(ids::kAbort);
    }

    HWND OpenDialog() {
        tuner->Click(ids::kAdd);
        HWND dialog = nullptr;
        EXPECT_TRUE(Session::WaitFor([&] { return (dialog = tuner->FindWindowOfClass("TfrmInput")) != nullptr; }));
        return dialog;
    }
    std::string Field(HWND dialog, int id) { return ControlTextOf(GetDlgItem(dialog, id)); }
    // Types at the end of a field, as after a click behind its text.
    void TypeAtEnd(HWND dialog, int id, const std::string& text) {
        HWND edit = GetDlgItem(dialog, id);
        SendMessageA(edit, EM_SETSEL, 0x7FFF, 0x7FFF);
        tuner->TypeText(edit, text);
    }
    bool DialogClosed(HWND dialog) {
        return Session::WaitFor([&] { return !IsWindowVisible(dialog); });
    }
    std::size_t CountRows(const std::string& ext, const std::string& mime) {
        // Waits for the row count to change before reading the whole list.
        const auto rows = tuner->Rows();
        return static_cast<std::size_t>(std::count_if(rows.begin(), rows.end(), [&](const ListRow& row) {
            return row.extension == ext && row.mimeType == mime && row.ticked;
        }));
    }

    ProgramFolder folder{"dialog"};
    fs::path plugin;
    std::unique_ptr<Session> tuner;
};

TEST_F(PlugTunerDialog, AddWithEnterAppendsATickedRow) {
    const std::size_t before = tuner->RowCount();
    EXPECT_EQ(tuner->ControlText(ids::kAdd), "Add");
    HWND dialog = OpenDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(Field(dialog, ids::kInputExt), "");
    EXPECT_EQ(Field(dialog, ids::kInputMime), "application/");
    TypeAtEnd(dialog, ids::kInputExt, "kst");
    TypeAtEnd(dialog, ids::kInputMime, "x-kestrand");
    tuner->PressKey(GetDlgItem(dialog, ids::kInputMime), VK_RETURN);
    ASSERT_TRUE(DialogClosed(dialog));
    ASSERT_TRUE(Session::WaitFor([&] { return tuner->RowCount() == before + 1; }));
    EXPECT_EQ(CountRows("kst", " application/x-kestrand"), 1u);
    EXPECT_TRUE(ListIsSorted(tuner->Rows()));
}

TEST_F(PlugTunerDialog, EscCancelAndTheCloseBoxAddNothing) {
    const auto before = tuner->RowCount();
    const std::function<void(HWND)> endings[] = {
        [&](HWND dialog) { tuner->PressKey(GetDlgItem(dialog, ids::kInputExt), VK_ESCAPE); },
        [&](HWND dialog) { tuner->ClickIn(dialog, ids::kInputCancel); },
        [&](HWND dialog) { PostMessageA(dialog, WM_SYSCOMMAND, SC_CLOSE, 0); },
    };
    for (const auto& end : endings) {
        HWND dialog = OpenDialog();
        ASSERT_NE(dialog, nullptr);
        TypeAtEnd(dialog, ids::kInputExt, "cancelled");
        end(dialog);
        ASSERT_TRUE(DialogClosed(dialog));
        EXPECT_EQ(tuner->RowCount(), before);
    }
}

TEST_F(PlugTunerDialog, SeparatorCharacterIsRefusedAndTheDialogStaysOpen) {
    HWND dialog = OpenDialog();
    ASSERT_NE(dialog, nullptr);
    TypeAtEnd(dialog, ids::kInputExt, "a|b");
    tuner->PressKey(GetDlgItem(dialog, ids::kInputExt), VK_RETURN);
    const BoxContent box = tuner->WaitForBox();
    EXPECT_EQ(box.caption, "Warnung");
    EXPECT_NE(box.text.find("\"|\""), std::string::npos) << box.text;
    tuner->PressOk(box);
    EXPECT_TRUE(IsWindowVisible(dialog));
    // Corrected, it is taken.
    SetWindowTextA(GetDlgItem(dialog, ids::kInputExt), "");
    TypeAtEnd(dialog, ids::kInputExt, "ab");
    const std::size_t before = tuner->RowCount();
    tuner->ClickIn(dialog, ids::kInputDone);
    ASSERT_TRUE(DialogClosed(dialog));
    ASSERT_TRUE(Session::WaitFor([&] { return tuner->RowCount() == before + 1; }));
    EXPECT_EQ(CountRows("ab", " application/"), 1u);
}

TEST_F(PlugTunerDialog, EditStartsFromTheFocusedRowAndAddsASecondRow) {
    const int zip = tuner->RowIndex("zip", " application/zip");
    ASSERT_GE(zip, 0);
    tuner->FocusAndSelectRow(zip);
    ASSERT_TRUE(Session::WaitFor([&] { return tuner->ControlText(ids::kAdd) == "Edit"; }));
    HWND dialog = OpenDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(Field(dialog, ids::kInputExt), "zip");
    EXPECT_EQ(Field(dialog, ids::kInputMime), "application/zip");
    const std::size_t before = tuner->RowCount();
    tuner->PressKey(GetDlgItem(dialog, ids::kInputExt), VK_RETURN);
    ASSERT_TRUE(DialogClosed(dialog));
    ASSERT_TRUE(Session::WaitFor([&] { return tuner->RowCount() == before + 1; }));
    EXPECT_EQ(CountRows("zip", " application/zip"), 2u);
}

TEST_F(PlugTunerDialog, RightClickClearsTheSelectionAndDoubleClickToggles) {
    const int txt = tuner->RowIndex("txt ", " text/plain");
    ASSERT_GE(txt, 0);
    tuner->SelectRows({txt, txt + 1});
    ASSERT_TRUE(Session::WaitFor([&] { return tuner->ControlText(ids::kAdd) == "Edit"; }));
    tuner->RightClickList();
    EXPECT_TRUE(
        Session::WaitFor([&] { return tuner->SelectedCount() == 0 && tuner->ControlText(ids::kAdd) == "Add"; }));

    ASSERT_FALSE(tuner->RowTicked(txt));
    tuner->DoubleClickRow(txt);
    EXPECT_TRUE(Session::WaitFor([&] { return tuner->RowTicked(txt); }));
    tuner->DoubleClickRow(txt);
    EXPECT_TRUE(Session::WaitFor([&] { return !tuner->RowTicked(txt); }));
}

}  // namespace
}  // namespace kestrand::editor::testing
