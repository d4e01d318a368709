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
        // The declaration is read by position: keys elsewhere, or another resource at the
        // version resource's place, make a module that is not the plug-in.
        {"PluginSwappedKeys.dll", kNotAPlugin},
        {"PluginExtraResource.dll", kNotAPlugin},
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

TEST_F(PlugTuner, WithoutAUsableCatalogueTheDeclaredPairsAreShownAndSetKeepsThem) {
    enum class Catalogue { Missing, Empty, Locked };
    for (const Catalogue catalogue : {Catalogue::Missing, Catalogue::Empty, Catalogue::Locked}) {
        SCOPED_TRACE(static_cast<int>(catalogue));
        ProgramFolder folder("nocatalogue", catalogue != Catalogue::Missing);
        if (catalogue == Catalogue::Empty) folder.WriteCatalogue("");
        const fs::path plugin = folder.Copy("NPKestrand.dll");
        RegistryGuard::SetPluginValue(plugin.string());
        // Locked: another program holds it open and shares nothing.
        FileHandle lock;
        if (catalogue == Catalogue::Locked) {
            lock = FileHandle(CreateFileA((folder.Path() / "mime.ini").string().c_str(), GENERIC_READ, 0, nullptr,
                                          OPEN_EXISTING, 0, nullptr));
            ASSERT_TRUE(lock.Valid());
        }

        Session tuner(folder.Program());
        if (catalogue == Catalogue::Missing) {
            const BoxContent box = tuner.WaitForBox();
            ExpectWarning(box, kCannotOpenCatalogue);
            tuner.PressOk(box);
        } else if (catalogue == Catalogue::Locked) {
            // The system's error, in the general box that carries the program's title from the start.
            const BoxContent box = tuner.WaitForBox();
            EXPECT_EQ(box.caption, "Kestrand - Plug-In Modification");
            EXPECT_TRUE(box.stopIcon);
            EXPECT_NE(box.text.find("mime.ini"), std::string::npos) << box.text;
            tuner.PressOk(box);
        }
        ASSERT_NE(tuner.WaitForMainWindow(), nullptr);
        EXPECT_FALSE(tuner.CurrentBox().has_value());
        const auto rows = tuner.Rows();
        EXPECT_EQ(rows.size(), kShippedPairs.size());
        EXPECT_EQ(TickedPairs(rows), std::multiset<Pair>(kShippedPairs.begin(), kShippedPairs.end()));

        tuner.ClickButton(ids::kSet);
        ASSERT_TRUE(tuner.WaitForExit());
        const Declaration written = ReadDeclaration(plugin);
        EXPECT_EQ(written.fileExtents, "doc|exe|exe|tar|tar|zip|zip|");
        EXPECT_EQ(DeclaredPairs(written), std::multiset<Pair>(kShippedPairs.begin(), kShippedPairs.end()));
    }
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
    const FileHandle reader(
        CreateFileA(plugin.string().c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(reader.Valid());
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

TEST_F(PlugTunerDialog, OnlyTheCheckBoxADoubleClickOrSpaceChangeATick) {
    const int pdf = tuner->RowIndex("pdf", " application/pdf");
    const int png = tuner->RowIndex("png", " image/png");
    const int zip = tuner->RowIndex("zip", " application/zip");
    ASSERT_GE(pdf, 0);
    ASSERT_GE(png, 0);
    ASSERT_GE(zip, 0);
    ASSERT_TRUE(tuner->RowTicked(zip));

    // A click on a row's texts selects the row and leaves its tick.
    for (const int column : {1, 0}) {
        tuner->ClickRowText(pdf, column);
        EXPECT_EQ(tuner->SelectedRows(), std::vector<int>{pdf});
        EXPECT_FALSE(tuner->RowTicked(pdf)) << "column " << column;
    }
    // A click on the check box ticks and unticks.
    tuner->ClickCheckBox(png);
    EXPECT_TRUE(Session::WaitFor([&] { return tuner->RowTicked(png); }));
    tuner->ClickCheckBox(png);
    EXPECT_TRUE(Session::WaitFor([&] { return !tuner->RowTicked(png); }));
    tuner->ClickCheckBox(png);
    EXPECT_TRUE(Session::WaitFor([&] { return tuner->RowTicked(png); }));
    // A double click on the text inverts the tick once.
    tuner->DoubleClickRow(pdf);
    EXPECT_TRUE(Session::WaitFor([&] { return tuner->RowTicked(pdf); }));
    // Space inverts the focused row.
    tuner->ClickRowText(zip, 1);
    ASSERT_EQ(tuner->FocusedRow(), zip);
    tuner->TypeKey(VK_SPACE);
    EXPECT_TRUE(Session::WaitFor([&] { return !tuner->RowTicked(zip); }));

    // What the list shows is what Set writes.
    tuner->ClickButton(ids::kSet);
    ASSERT_TRUE(tuner->WaitForExit());
    tuner.reset();
    auto expected = std::multiset<Pair>(kShippedPairs.begin(), kShippedPairs.end());
    expected.erase({"zip", "application/zip"});
    expected.insert({"pdf", "application/pdf"});
    expected.insert({"png", "image/png"});
    EXPECT_EQ(DeclaredPairs(ReadDeclaration(plugin)), expected);
}

TEST_F(PlugTunerDialog, ResetBringsBackThePluginsTicksAndDropsAddedRows) {
    const std::size_t rows = tuner->RowCount();
    const auto ticks = tuner->Ticks();
    const int zip = tuner->RowIndex("zip", " application/zip");
    ASSERT_GE(zip, 0);
    tuner->ClickCheckBox(zip);
    ASSERT_TRUE(Session::WaitFor([&] { return !tuner->RowTicked(zip); }));
    HWND dialog = OpenDialog();
    ASSERT_NE(dialog, nullptr);
    TypeAtEnd(dialog, ids::kInputExt, "kst");
    tuner->ClickIn(dialog, ids::kInputDone);
    ASSERT_TRUE(Session::WaitFor([&] { return tuner->RowCount() == rows + 1; }));

    tuner->ClickButton(ids::kReset);
    EXPECT_TRUE(Session::WaitFor([&] { return tuner->RowCount() == rows && tuner->Ticks() == ticks; }));
}

TEST_F(PlugTunerDialog, SelectionAndFocusStayWithTheirRowWhenAddSortsARowAbove) {
    const int txt = tuner->RowIndex("txt ", " text/plain");
    ASSERT_GT(txt, 0);
    tuner->ClickRowText(txt, 0);
    ASSERT_TRUE(Session::WaitFor([&] { return tuner->ControlText(ids::kAdd) == "Edit"; }));
    tuner->ClickButton(ids::kAdd);
    HWND dialog = nullptr;
    ASSERT_TRUE(Session::WaitFor([&] { return (dialog = tuner->FindWindowOfClass("TfrmInput")) != nullptr; }));
    SetWindowTextA(GetDlgItem(dialog, ids::kInputExt), "");
    TypeAtEnd(dialog, ids::kInputExt, "aaa");  // sorts first
    const std::size_t before = tuner->RowCount();
    tuner->TypeKey(VK_RETURN);
    ASSERT_TRUE(DialogClosed(dialog));
    ASSERT_TRUE(Session::WaitFor([&] { return tuner->RowCount() == before + 1; }));

    EXPECT_EQ(tuner->SelectedRows(), std::vector<int>{txt + 1});
    EXPECT_EQ(tuner->FocusedRow(), txt + 1);
    EXPECT_EQ(tuner->RowIndex("txt ", " text/plain"), txt + 1);
    // A following Edit starts from the same row.
    dialog = OpenDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(Field(dialog, ids::kInputExt), "txt");
    EXPECT_EQ(Field(dialog, ids::kInputMime), "text/plain");
    tuner->ClickIn(dialog, ids::kInputCancel);
    ASSERT_TRUE(DialogClosed(dialog));
}

TEST_F(PlugTunerDialog, SetRefusesAModuleThatIsNotThePluginAndWritesNothing) {
    // The path field names another file: "Set" checks it as the start checks the plug-in.
    const struct {
        const char* fixture;
        std::string warning;  // empty: the general error box
    } cases[] = {
        {"PluginForeignCompany.dll", kNotTheMakersPlugin + "Kestrand Tavolen Plug-In (Netscape, Opera and Mozilla)"},
        {"PluginSwappedKeys.dll", kNotAPlugin},
        {"PluginExtraResource.dll", kNotAPlugin},
        {"PluginFewerResources.dll", kNotAPlugin},
        {"mime.ini", ""},  // no module at all
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fixture);
        const fs::path other = folder.Copy(c.fixture, std::string("other-") + c.fixture + ".dll");
        const auto before = FileBytes(other);
        SetWindowTextA(tuner->Control(ids::kPath), other.string().c_str());
        ASSERT_TRUE(Session::WaitFor([&] { return tuner->ControlEnabled(ids::kSet); }));
        tuner->ClickButton(ids::kSet);
        const BoxContent box = tuner->WaitForBox();
        if (c.warning.empty()) {
            EXPECT_EQ(box.caption, "Kestrand - Plug-In Modification");
            EXPECT_TRUE(box.stopIcon);
        } else {
            ExpectWarning(box, c.warning);
        }
        tuner->PressOk(box);
        EXPECT_NE(tuner->MainWindow(), nullptr);
        EXPECT_FALSE(tuner->WaitForExit(std::chrono::milliseconds(300)));
        EXPECT_EQ(FileBytes(other), before);
    }
}

TEST_F(PlugTuner, TheVerticalScrollBarIsThereWithFewRows) {
    ProgramFolder folder("scrollbar");
    folder.WriteCatalogue("application/zip zip\r\n");
    RegistryGuard::DeleteKey();
    Session tuner(folder.Program());
    tuner.PressOk(tuner.WaitForBox());  // no plug-in remembered
    ASSERT_NE(tuner.WaitForMainWindow(), nullptr);
    ASSERT_EQ(tuner.RowCount(), 1u);
    HWND list = tuner.Control(ids::kList);
    // The bar's strip is there beside the client area, and the two columns fill the rest.
    RECT client;
    GetClientRect(list, &client);
    RECT frame;
    GetWindowRect(list, &frame);
    const int bar = GetSystemMetrics(SM_CXVSCROLL);
    EXPECT_EQ(client.right + bar, frame.right - frame.left);
    const auto columns = SendMessageA(list, LVM_GETCOLUMNWIDTH, 0, 0) + SendMessageA(list, LVM_GETCOLUMNWIDTH, 1, 0);
    EXPECT_EQ(client.right, columns);
    // It shows a bar: its arrow buttons are drawn in the button colour, not the list's white.
    const Picture picture = PictureOf(list);
    const auto [r, g, b] = picture.At(picture.width - bar / 2, 3);
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    EXPECT_EQ(RGB(r, g, b), face);
    tuner.Click(ids::kAbort);
    EXPECT_TRUE(tuner.WaitForExit());
}

// The display's resolution as Wine takes it from the registry when a program starts; the
// previous setting comes back at the end of the scope.
class DisplayResolution {
public:
    explicit DisplayResolution(DWORD dpi) {
        HKEY key = nullptr;
        RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr, &key, nullptr);
        key_ = RegistryKeyHandle(key);
        DWORD size = sizeof previous_;
        had_ = RegQueryValueExA(key_.Get(), kValue, nullptr, nullptr, reinterpret_cast<BYTE*>(&previous_), &size) ==
               ERROR_SUCCESS;
        RegSetValueExA(key_.Get(), kValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dpi), sizeof dpi);
    }
    ~DisplayResolution() {
        if (had_) {
            RegSetValueExA(key_.Get(), kValue, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&previous_),
                           sizeof previous_);
        } else {
            RegDeleteValueA(key_.Get(), kValue);
        }
    }

private:
    static constexpr const char* kKey = "Control Panel\\Desktop";
    static constexpr const char* kValue = "LogPixels";
    RegistryKeyHandle key_;
    DWORD previous_ = 0;
    bool had_ = false;
};

TEST_F(PlugTuner, TheLayoutScalesWithTheDisplayResolution) {
    ProgramFolder folder("dpi");
    folder.WriteCatalogue("application/zip zip\r\ntext/plain txt asc\r\n");
    const fs::path plugin = folder.Copy("NPKestrand.dll");
    RegistryGuard::SetPluginValue(plugin.string());
    // Places of the 96-DPI layout: the window's client area and a few controls in it.
    const struct {
        int id;  // 0: the main window's client area
        RECT design;
    } places[] = {
        {0, {0, 0, 415, 334}},
        {ids::kList, {74, 69, 74 + 322, 69 + 134}},
        {ids::kSet, {243, 302, 243 + 80, 302 + 24}},
        {ids::kPath, {73, 256, 73 + 302, 256 + 18}},
    };
    for (const int dpi : {144, 192}) {
        SCOPED_TRACE(dpi);
        const DisplayResolution resolution(static_cast<DWORD>(dpi));
        Session tuner(folder.Program());
        HWND main = tuner.WaitForMainWindow();
        ASSERT_NE(main, nullptr);
        // A picture to look at (the virtual display is smaller than the window's designed place).
        SetWindowPos(main, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        SaveWindowPicture(main, TestProgramFolder() / ("plugtuner-" + std::to_string(dpi) + "dpi.bmp"));
        for (const auto& place : places) {
            RECT actual;
            if (place.id == 0) {
                GetClientRect(main, &actual);
            } else {
                GetWindowRect(tuner.Control(place.id), &actual);
                MapWindowPoints(nullptr, main, reinterpret_cast<POINT*>(&actual), 2);
            }
            const auto scaled = [&](LONG design) { return MulDiv(design, dpi, 96); };
            EXPECT_EQ(actual.left, scaled(place.design.left)) << place.id;
            EXPECT_EQ(actual.top, scaled(place.design.top)) << place.id;
            EXPECT_EQ(actual.right, scaled(place.design.right)) << place.id;
            EXPECT_EQ(actual.bottom, scaled(place.design.bottom)) << place.id;
        }
        // The list's rows and first column grow with the rest.
        HWND list = tuner.Control(ids::kList);
        EXPECT_EQ(SendMessageA(list, LVM_GETCOLUMNWIDTH, 0, 0), MulDiv(97, dpi, 96));
        tuner.Click(ids::kAbort);
        EXPECT_TRUE(tuner.WaitForExit());
    }
}

}  // namespace
}  // namespace kestrand::editor::testing
