// PlugTuner under Wine, driven as a user drives it: the real program, real registry, real files.
#include <windows.h>

#include <commctrl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <memory>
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
    // Under another name: the plug-in beside the program would be opened without browsing.
    const fs::path plugin = folder.Copy("NPKestrand.dll", "chosen.dll");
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
    // The user learns which file could not be written, and why: the system's own error.
    EXPECT_NE(box.text.find(plugin.string()), std::string::npos) << box.text;
    EXPECT_NE(box.text.find("Code: 32."), std::string::npos) << box.text;
    tuner.PressOk(box);

    EXPECT_NE(tuner.MainWindow(), nullptr);
    EXPECT_EQ(tuner.Ticks(), ticks);
    EXPECT_EQ(FileBytes(plugin), before);
    tuner.Click(ids::kAbort);
    EXPECT_TRUE(tuner.WaitForExit());
}

// Types a path into the path field as a user does: a click into it, Ctrl+A, the characters, Tab.
void TypePath(const Session& tuner, const fs::path& path) {
    tuner.ClickButton(ids::kPath);
    tuner.TypeChord(VK_CONTROL, 'A');
    tuner.TypeCharacters(path.string());
    tuner.TypeKey(VK_TAB);
}

std::multiset<Pair> Pairs(std::initializer_list<Pair> pairs) { return std::multiset<Pair>(pairs); }

TEST_F(PlugTuner, SetWritesOnlyIntoThePluginWhoseDeclarationTheListShows) {
    ProgramFolder folder("typed");
    const fs::path first = folder.Copy("NPKestrand.dll", "first.dll");
    const fs::path second = folder.Copy("NPKestrand.dll", "second.dll");
    WriteDeclaration(second, {"7z|", "application/x-7z-compressed|"});
    const auto firstBefore = FileBytes(first);
    const auto secondBefore = FileBytes(second);
    RegistryGuard::SetPluginValue((folder.Path() / "missing.dll").string());

    Session tuner(folder.Program());
    const BoxContent box = tuner.WaitForBox();
    ExpectWarning(box, kCannotOpenPlugin);
    tuner.PressOk(box);
    ASSERT_NE(tuner.WaitForMainWindow(), nullptr);

    // The right path typed after a failed check: no check has filled the list, so "Set" stays
    // disabled; "Reset" checks the typed file.
    TypePath(tuner, first);
    ASSERT_EQ(tuner.ControlText(ids::kPath), first.string());
    EXPECT_FALSE(tuner.ControlEnabled(ids::kSet));
    EXPECT_TRUE(tuner.ControlEnabled(ids::kReset));
    EXPECT_TRUE(tuner.TickedRows().empty());
    tuner.ClickButton(ids::kReset);
    ASSERT_TRUE(Session::WaitFor([&] { return TickedPairs(tuner.TickedRows()).size() == kShippedPairs.size(); }));
    EXPECT_TRUE(tuner.ControlEnabled(ids::kSet));

    // A second plug-in's path typed over the checked one: "Set" shows its declaration first and
    // writes nothing; the next "Set" writes what the list now shows into the second plug-in.
    const int zip = tuner.RowIndex("zip", " application/zip");
    ASSERT_GE(zip, 0);
    tuner.ClickCheckBox(zip);
    ASSERT_TRUE(Session::WaitFor([&] { return !tuner.RowTicked(zip); }));
    TypePath(tuner, second);
    ASSERT_EQ(tuner.ControlText(ids::kPath), second.string());
    ASSERT_TRUE(tuner.ControlEnabled(ids::kSet));
    tuner.ClickButton(ids::kSet);
    ASSERT_TRUE(Session::WaitFor([&] { return TickedPairs(tuner.TickedRows()).size() == 1; }));
    EXPECT_EQ(TickedPairs(tuner.TickedRows()), Pairs({{"7z", "application/x-7z-compressed"}}));
    EXPECT_FALSE(tuner.CurrentBox().has_value());
    EXPECT_EQ(FileBytes(first), firstBefore);
    EXPECT_EQ(FileBytes(second), secondBefore);

    tuner.ClickButton(ids::kSet);
    ASSERT_TRUE(tuner.WaitForExit());
    EXPECT_EQ(DeclaredPairs(ReadDeclaration(second)), Pairs({{"7z", "application/x-7z-compressed"}}));
    EXPECT_EQ(FileBytes(first), firstBefore);
    EXPECT_EQ(RegistryGuard::PluginValue(), second.string());
}

TEST_F(PlugTuner, SetAfterAnotherProgramChangedThePluginShowsItsNewDeclarationFirst) {
    ProgramFolder folder("changed");
    const fs::path plugin = folder.Copy("NPKestrand.dll");
    RegistryGuard::SetPluginValue(plugin.string());
    Session tuner(folder.Program());
    ASSERT_NE(tuner.WaitForMainWindow(), nullptr);
    ASSERT_EQ(TickedPairs(tuner.TickedRows()).size(), kShippedPairs.size());

    WriteDeclaration(plugin, {"rar|", "application/x-rar|"});  // restool, say
    tuner.ClickButton(ids::kSet);
    ASSERT_TRUE(Session::WaitFor([&] { return TickedPairs(tuner.TickedRows()).size() == 1; }));
    EXPECT_EQ(TickedPairs(tuner.TickedRows()), Pairs({{"rar", "application/x-rar"}}));
    EXPECT_EQ(ReadDeclaration(plugin).fileExtents, "rar|");
    tuner.ClickButton(ids::kSet);
    ASSERT_TRUE(tuner.WaitForExit());
    EXPECT_EQ(DeclaredPairs(ReadDeclaration(plugin)), Pairs({{"rar", "application/x-rar"}}));
}

TEST_F(PlugTuner, AFileThatIsNoModuleIsNamedWithTheSystemsTextAndSetStaysDisabled) {
    ProgramFolder folder("nomodule");
    const fs::path file = folder.Copy("mime.ini", "NotAModule.dll");
    RegistryGuard::SetPluginValue(file.string());
    Session tuner(folder.Program());
    const BoxContent box = tuner.WaitForBox();
    EXPECT_EQ(box.caption, "Kestrand - Plug-In Modification");
    EXPECT_TRUE(box.stopIcon);
    EXPECT_NE(box.text.find(file.string()), std::string::npos) << box.text;
    EXPECT_NE(box.text.find("Code: 193."), std::string::npos) << box.text;
    EXPECT_EQ(box.text.find('%'), std::string::npos) << "a place for a name left unfilled: " << box.text;
    tuner.PressOk(box);
    ASSERT_NE(tuner.WaitForMainWindow(), nullptr);
    EXPECT_FALSE(tuner.ControlEnabled(ids::kSet));
    EXPECT_TRUE(tuner.ControlEnabled(ids::kReset));
    tuner.Click(ids::kAbort);
    EXPECT_TRUE(tuner.WaitForExit());
}

// The installation for all users, as its Add/Remove Programs entry records it; gone at the end.
class AllUsersInstallation {
public:
    explicit AllUsersInstallation(const fs::path& folder) {
        HKEY key = nullptr;
        RegCreateKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr);
        const RegistryKeyHandle owned(key);
        const std::string text = folder.string();
        RegSetValueExA(owned.Get(), "InstallLocation", 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                       static_cast<DWORD>(text.size() + 1));
    }
    ~AllUsersInstallation() { RegDeleteKeyA(HKEY_LOCAL_MACHINE, kKey); }

private:
    static constexpr const char* kKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Kestrand";
};

TEST_F(PlugTuner, WithoutARememberedPathTheInstalledPluginIsOpened) {
    enum class Where { Beside, ForAllUsers, RememberedWins };
    for (const Where where : {Where::Beside, Where::ForAllUsers, Where::RememberedWins}) {
        SCOPED_TRACE(static_cast<int>(where));
        ProgramFolder folder("installed");
        ProgramFolder elsewhere("installed-elsewhere", false);
        fs::path expected;
        std::unique_ptr<AllUsersInstallation> installation;
        RegistryGuard::DeleteKey();
        switch (where) {
        case Where::Beside: expected = folder.Copy("NPKestrand.dll"); break;
        case Where::ForAllUsers:
            expected = elsewhere.Copy("NPKestrand.dll");
            installation = std::make_unique<AllUsersInstallation>(elsewhere.Path());
            break;
        case Where::RememberedWins:
            folder.Copy("NPKestrand.dll");
            expected = elsewhere.Copy("NPKestrand.dll", "remembered.dll");
            RegistryGuard::SetPluginValue(expected.string());
            break;
        }
        Session tuner(folder.Program());
        ASSERT_NE(tuner.WaitForMainWindow(), nullptr);
        EXPECT_FALSE(tuner.CurrentBox().has_value());
        EXPECT_EQ(tuner.ControlText(ids::kPath), expected.string());
        EXPECT_EQ(TickedPairs(tuner.TickedRows()).size(), kShippedPairs.size());
        EXPECT_TRUE(tuner.ControlEnabled(ids::kSet));
        tuner.Click(ids::kAbort);
        ASSERT_TRUE(tuner.WaitForExit());
        EXPECT_EQ(RegistryGuard::PluginValue(), expected.string());
    }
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

TEST_F(PlugTunerDialog, SetOnAnotherFileChecksItAndANotPluginEndsTheProgram) {
    // The path field names another file: "Set" checks it as "..." does, and a module that is not
    // the plug-in ends the program as at the start; nothing is written into either file.
    const fs::path other = folder.Copy("PluginForeignCompany.dll", "other.dll");
    const auto otherBefore = FileBytes(other);
    const auto pluginBefore = FileBytes(plugin);
    SetWindowTextA(tuner->Control(ids::kPath), other.string().c_str());
    ASSERT_TRUE(Session::WaitFor([&] { return tuner->ControlEnabled(ids::kSet); }));
    tuner->ClickButton(ids::kSet);
    const BoxContent box = tuner->WaitForBox();
    ExpectWarning(box, kNotTheMakersPlugin + "Kestrand Tavolen Plug-In (Netscape, Opera and Mozilla)");
    tuner->PressOk(box);
    EXPECT_TRUE(tuner->WaitForExit());
    tuner.reset();
    EXPECT_EQ(FileBytes(other), otherBefore);
    EXPECT_EQ(FileBytes(plugin), pluginBefore);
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

// The rows of a picture's area that hold ink (dark pixels of text, lines and boxes): first and
// one past the last, in the area's own rows; {0, 0} when there is none.
std::pair<int, int> InkRows(const Picture& picture, const RECT& area) {
    int first = -1;
    int last = -1;
    for (int y = area.top; y < area.bottom; ++y) {
        for (int x = area.left; x < area.right; ++x) {
            const auto [r, g, b] = picture.At(x, y);
            if (r < 110 && g < 110 && b < 110) {
                if (first < 0) first = y;
                last = y;
                break;
            }
        }
    }
    if (first < 0) return {0, 0};
    return {first - static_cast<int>(area.top), last + 1 - static_cast<int>(area.top)};
}

double InkMiddle(const Picture& picture, const RECT& area) {
    const auto [top, bottom] = InkRows(picture, area);
    EXPECT_LT(top, bottom) << "no ink in the area";
    return (top + bottom) / 2.0;
}

// A rectangle of a window's client area in the coordinates of its picture (frame included).
RECT InPicture(HWND window, HWND of, RECT rect) {
    MapWindowPoints(of, nullptr, reinterpret_cast<POINT*>(&rect), 2);
    RECT frame;
    GetWindowRect(window, &frame);
    OffsetRect(&rect, -frame.left, -frame.top);
    return rect;
}

// A per-user installation's plug-in in a user folder of the longest name Windows allows (20).
class PerUserPlugin {
public:
    PerUserPlugin() {
        fs::create_directories(folder_);
        fs::copy_file(TestProgramFolder() / "NPKestrand.dll", Path(), fs::copy_options::overwrite_existing);
    }
    ~PerUserPlugin() {
        std::error_code ignored;
        fs::remove_all(fs::path(R"(C:\users\TwentyCharUserName12)"), ignored);
    }
    fs::path Path() const { return folder_ / "NPKestrand.dll"; }

private:
    fs::path folder_{R"(C:\users\TwentyCharUserName12\AppData\Local\Programs\Kestrand)"};
};

TEST_F(PlugTuner, TheLayoutScalesWithTheDisplayResolution) {
    ProgramFolder folder("dpi");
    folder.WriteCatalogue("application/zip zip\r\ntext/plain txt asc\r\n");
    const PerUserPlugin perUser;
    const fs::path plugin = perUser.Path();
    RegistryGuard::SetPluginValue(plugin.string());
    // Places of the 96-DPI layout: the window's client area and a few controls in it.
    const struct {
        int id;  // 0: the main window's client area
        RECT design;
    } places[] = {
        {0, {0, 0, 415, 334}},
        {ids::kList, {74, 69, 74 + 322, 69 + 134}},
        {ids::kSet, {243, 302, 243 + 80, 302 + 24}},
        {ids::kPath, {73, 256, 73 + 302, 256 + 30}},
    };
    for (const int dpi : {96, 144, 192}) {
        SCOPED_TRACE(dpi);
        const auto scaled = [&](LONG design) { return MulDiv(design, dpi, 96); };
        const DisplayResolution resolution(static_cast<DWORD>(dpi));
        Session tuner(folder.Program());
        HWND main = tuner.WaitForMainWindow();
        ASSERT_NE(main, nullptr);

        // The window lies in the work area of the 1280 x 1024 display: at its designed place,
        // scaled, where it fits there; at 192 DPI it does not, and moves left just as far as needed.
        RECT window;
        GetWindowRect(main, &window);
        RECT work;
        SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
        EXPECT_GE(window.left, work.left);
        EXPECT_GE(window.top, work.top);
        EXPECT_LE(window.right, work.right);
        EXPECT_LE(window.bottom, work.bottom);
        const POINT designed{scaled(235), scaled(141)};
        if (designed.x + (window.right - window.left) <= work.right) {
            EXPECT_EQ(window.left, designed.x);
        } else {
            EXPECT_EQ(window.right, work.right);
        }
        EXPECT_EQ(window.top, designed.y);
        EXPECT_EQ(dpi == 192, window.left != designed.x) << "the 192-DPI window is wider than the space right of its place";

        for (const auto& place : places) {
            RECT actual;
            if (place.id == 0) {
                GetClientRect(main, &actual);
            } else {
                GetWindowRect(tuner.Control(place.id), &actual);
                MapWindowPoints(nullptr, main, reinterpret_cast<POINT*>(&actual), 2);
            }
            EXPECT_EQ(actual.left, scaled(place.design.left)) << place.id;
            EXPECT_EQ(actual.top, scaled(place.design.top)) << place.id;
            EXPECT_EQ(actual.right, scaled(place.design.right)) << place.id;
            EXPECT_EQ(actual.bottom, scaled(place.design.bottom)) << place.id;
        }
        HWND list = tuner.Control(ids::kList);
        EXPECT_EQ(SendMessageA(list, LVM_GETCOLUMNWIDTH, 0, 0), MulDiv(97, dpi, 96));

        // Pictures to look at, and to look into (the whole window on the display).
        SetWindowPos(main, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        SaveWindowPicture(main, TestProgramFolder() / ("plugtuner-" + std::to_string(dpi) + "dpi.bmp"));
        const Picture picture = PictureOf(main);
        const double tolerance = scaled(2);

        // Each row's check box sits in the middle of the row, level with the row's text.
        for (int row = 1; row < 4; ++row) {  // clear of a focus rectangle on the first
            const RECT bounds = tuner.ItemRect(row, LVIR_BOUNDS);
            const RECT icon = tuner.ItemRect(row, LVIR_ICON);
            const int column0 = static_cast<int>(SendMessageA(list, LVM_GETCOLUMNWIDTH, 0, 0));
            const RECT box = InPicture(main, list, RECT{bounds.left, bounds.top, icon.left, bounds.bottom});
            // "application/..." or "text/plain": letters above and below the line's middle.
            const RECT text = InPicture(main, list, RECT{column0 + 4, bounds.top + 1, bounds.right, bounds.bottom - 1});
            const double rowMiddle = (bounds.bottom - bounds.top) / 2.0;
            EXPECT_NEAR(InkMiddle(picture, box), rowMiddle, tolerance) << "row " << row;
            EXPECT_NEAR(InkMiddle(picture, text), rowMiddle, tolerance) << "row " << row;
        }
        // The path field shows the whole path of a per-user installation.
        HWND path = tuner.Control(ids::kPath);
        RECT field;
        GetClientRect(path, &field);
        const auto length = static_cast<WPARAM>(plugin.string().size());
        const LRESULT first = SendMessageA(path, EM_POSFROMCHAR, 0, 0);
        const LRESULT last = SendMessageA(path, EM_POSFROMCHAR, length - 1, 0);
        EXPECT_GE(static_cast<short>(LOWORD(first)), 0);
        EXPECT_GE(static_cast<short>(HIWORD(first)), 0);
        EXPECT_LE(static_cast<short>(LOWORD(last)) + scaled(6), field.right) << "the path's end is cut off";
        EXPECT_LT(static_cast<short>(HIWORD(last)) + scaled(8), field.bottom) << "the path's second line is cut off";
        EXPECT_EQ(SendMessageA(path, EM_GETFIRSTVISIBLELINE, 0, 0), 0) << "the path's start scrolled out of sight";

        // The one-line fields of the dialog hold their text in their middle.
        tuner.Click(ids::kAdd);
        HWND dialog = nullptr;
        ASSERT_TRUE(Session::WaitFor([&] { return (dialog = tuner.FindWindowOfClass("TfrmInput")) != nullptr; }));
        SetWindowPos(dialog, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const Picture dialogPicture = PictureOf(dialog);
        HWND mime = GetDlgItem(dialog, ids::kInputMime);  // "application/"
        RECT mimeClient;
        GetClientRect(mime, &mimeClient);
        InflateRect(&mimeClient, -2, -2);  // inside the line around the field
        const RECT mimeArea = InPicture(dialog, mime, mimeClient);
        EXPECT_NEAR(InkMiddle(dialogPicture, mimeArea), (mimeClient.bottom - mimeClient.top) / 2.0, tolerance);
        tuner.PressKey(GetDlgItem(dialog, ids::kInputExt), VK_ESCAPE);
        ASSERT_TRUE(Session::WaitFor([&] { return !IsWindowVisible(dialog); }));

        tuner.Click(ids::kAbort);
        EXPECT_TRUE(tuner.WaitForExit());
    }
}

}  // namespace
}  // namespace kestrand::editor::testing
