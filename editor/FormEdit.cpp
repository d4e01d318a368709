#include "FormEdit.h"

#include <commctrl.h>

#include <algorithm>
#include <cstdint>
#include <memory>

#include "BrowserCopies.h"
#include "ControlIds.h"
#include "Declaration.h"
#include "Errors.h"
#include "Files.h"
#include "FormInput.h"
#include "InstalledPlugin.h"
#include "MessageBoxes.h"
#include "MimeCatalogue.h"
#include "PluginFile.h"
#include "RegistryKey.h"
#include "TextIds.h"
#include "TextRules.h"
#include "Texts.h"

namespace kestrand::editor {

using declaration::BuildWrittenLists;
using declaration::Refusal;
using declaration::TickDeclaredPairs;
using declaration::Trim;

namespace {

constexpr const char* kClassName = "TfrmAdapt";
constexpr const char* kRegistryKey = "Software\\Brannwick\\Kestrand\\Console";
constexpr const char* kPluginValue = "Plug-In";
constexpr const char* kCatalogueName = "mime.ini";

constexpr int kColumn0Width = 97;
constexpr int kColumn0MinimumWidth = 50;
constexpr int kRowHeight = 20;
constexpr int kProgressBarLength = 124;
constexpr int kPathHeight = 30;

}  // namespace

TfrmAdapt::TfrmAdapt(TApplication& application) : application_(application) {
    RegisterWindowClass(kClassName,
                        static_cast<HICON>(LoadImageA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDI_PLUGTUNER),
                                                      IMAGE_ICON, 0, 0, LR_DEFAULTSIZE | LR_SHARED)));
    CreateTopLevel(kClassName, Text(IDS_MAIN_CAPTION),
                   WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN, WS_EX_CONTROLPARENT,
                   POINT{235, 141}, SIZE{415, 334}, nullptr);
    CreateControls();
    try {
        FormCreate();
    } catch (const std::exception& error) {
        ShowException(error);
    }
}

void TfrmAdapt::CreateControls() {
    HWND self = Handle();
    font_ = ui::MakeFont("Tahoma", 8);
    headlineFont_ = ui::MakeFont("MS Sans Serif", 8, true);
    SendMessageA(self, WM_SETFONT, reinterpret_cast<WPARAM>(font_.Get()), FALSE);
    const COLORREF white = GetSysColor(COLOR_WINDOW);
    const COLORREF face = GetSysColor(COLOR_BTNFACE);

    pnlLeft_.Create(self, ui::Place(0, 0, 54, 334), ui::TPanel::Fill::White, false);
    imgPlug_.Create(self, IDI_PLUG, ui::Place(7, 16, 40, 40), white);
    ProgressBar_.Create(self, ids::kProgressBar, ui::Place(18, 79, 16, kProgressBarLength));
    ProgressBar_.SetVisible(false);
    imgPages_.Create(self, IDI_PAGES, ui::Place(9, 266, 36, 52), white);

    Image3_.Create(self, IDI_HEADER, ui::Place(73, 15, 32, 32), face);
    Label2_.Create(self, Text(IDS_HEADLINE), POINT{111, 16}, headlineFont_.Get());
    Bevel1_.Create(self, POINT{68, 53}, 336);

    pnlList_.Create(self, ui::Place(73, 68, 324, 136), ui::TPanel::Fill::Face, true);
    tvTreeView_.Create(self, ids::kList, ui::Place(74, 69, 322, 134), font_.Get(),
                       {Text(IDS_COLUMN_EXTENSION), kColumn0Width, kColumn0MinimumWidth},
                       {Text(IDS_COLUMN_MIME_TYPE), 100, 0}, kRowHeight, catalogue_);
    btnAdd_.Create(self, ids::kAdd, ui::Place(317, 212, 84, 24), Text(IDS_ADD), IDI_ADD, font_.Get());

    Label1_.Create(self, Text(IDS_PLUGIN_TO_MODIFY), POINT{73, 241}, font_.Get());
    // Two lines high: a per-user installation's path is wider than the field.
    txtPath_.Create(self, ids::kPath, ui::Place(73, 256, 302, kPathHeight), "", font_.Get(), 2);
    btnBrowse2_.Create(self, ids::kBrowse, ui::Place(380, 256, 21, 18), Text(IDS_BROWSE_CAPTION), 0, font_.Get());
    btnBrowse2_.SetToolTip(Text(IDS_BROWSE_HINT));

    Bevel2_.Create(self, POINT{68, 294}, 336);
    btnReset_.Create(self, ids::kReset, ui::Place(154, 302, 80, 24), Text(IDS_RESET), IDI_RESET, font_.Get());
    btnReset_.SetEnabled(false);
    btnOK_.Create(self, ids::kSet, ui::Place(243, 302, 80, 24), Text(IDS_SET), IDI_SET, font_.Get());
    btnOK_.SetEnabled(false);
    btnCancel_.Create(self, ids::kAbort, ui::Place(323, 302, 80, 24), Text(IDS_ABORT), IDI_ABORT, font_.Get());

    pnlLeft_.SendToBack();
    pnlList_.SendToBack();

    OpenDialog_.fileName = Text(IDS_DEFAULT_PLUGIN_NAME);
    OpenDialog_.filterLabel = Text(IDS_FILTER_LABEL);
    OpenDialog_.filterPattern = Text(IDS_FILTER_PATTERN);
    OpenDialog_.defaultExtension = Text(IDS_DEFAULT_EXTENSION);
}

void TfrmAdapt::FormCreate() {
    // The two columns fill the list beside its vertical scroll bar.
    tvTreeView_.SetColumnWidth(1, tvTreeView_.Width() - tvTreeView_.ColumnWidth(0) - GetSystemMetrics(SM_CXVSCROLL));
    // Without a remembered path, the installed plug-in: an installation for all users records
    // the path only for the account that ran the installer.
    const std::string remembered = GetPluginPath();
    txtPath_.SetText(remembered.empty() ? InstalledPluginPath() : remembered);
    txtPathChange();
    InitMime();
}

std::string TfrmAdapt::GetPluginPath() {
    const RegistryKey key(kRegistryKey);
    return key.ReadString(kPluginValue).value_or(std::string());
}

void TfrmAdapt::SetPluginPath() {
    const RegistryKey key(kRegistryKey);
    const std::string path = txtPath_.Text();
    if (NamesExistingFile(path)) key.WriteString(kPluginValue, path);
}

void TfrmAdapt::txtPathChange() {
    // "Set" needs a list that a check has filled: after a failed check it would only repeat the
    // failure, or write ticks the user never saw.
    const bool named = NamesExistingFile(txtPath_.Text());
    btnReset_.SetEnabled(named);
    btnOK_.SetEnabled(named && checked_.has_value());
}

void TfrmAdapt::InitMime() {
    // A catalogue that is missing or cannot be read is told, then taken as empty: the check still
    // runs, so the list shows the plug-in's declared pairs and "Set" writes what the user sees.
    const std::string path = AddSlash(ProgramFolder()) + kCatalogueName;
    std::vector<std::string> lines;
    if (!NamesExistingFile(path)) {
        ui::ShowWarning(Handle(), Text(IDS_CANNOT_OPEN_CATALOGUE));
    } else {
        try {
            lines = CatalogueLines(ReadTextFile(path));
        } catch (const std::exception& error) {
            ShowException(error);
        }
    }

    const int maximum = lines.empty() ? 0 : static_cast<int>(lines.size()) - 1;
    ProgressBar_.SetRange(0, maximum);
    int position = 1;
    ProgressBar_.SetPosition(position);
    ProgressBar_.SetVisible(true);
    application_.ProcessMessages();

    catalogue_.Clear();
    catalogue_.BeginUpdate();
    {
        // Drawing resumes and the bar goes away however the load ends.
        struct LoadEnd {
            TfrmAdapt& form;
            ~LoadEnd() {
                if (form.catalogue_.Updating()) form.catalogue_.EndUpdate();
                form.ProgressBar_.SetVisible(false);
            }
        } loadEnd{*this};
        // Every position the bar hears of costs a repaint request, under Wine a trip to its
        // server: it hears of one when its filled part has grown by a pixel, and of the last.
        int filledPixels = 0;
        auto advance = [&] {
            ++position;
            const int filled =
                maximum == 0
                    ? kProgressBarLength
                    : static_cast<int>(std::int64_t{std::min(position, maximum)} * kProgressBarLength / maximum);
            if (filled == filledPixels) return;
            filledPixels = filled;
            ProgressBar_.SetPosition(position);
        };
        AppendCatalogue(lines, catalogue_, advance);
        ProgressBar_.SetPosition(position);
    }
    CheckList(txtPath_.Text());
}

void TfrmAdapt::CheckList(const std::string& path) {
    checked_.reset();
    // "Set" follows the check's outcome, also when the engine raises an error on the way.
    struct ButtonsFollow {
        TfrmAdapt& form;
        ~ButtonsFollow() { form.txtPathChange(); }
    } buttonsFollow{*this};
    const declaration::PluginFile plugin(path);
    switch (plugin.Refused()) {
    case Refusal::None: break;
    case Refusal::NoFile: ui::ShowWarning(Handle(), Text(IDS_CANNOT_OPEN_PLUGIN)); return;
    case Refusal::NoVersionObject: return;  // left unticked, without a message
    default:
        ShowRefusal(plugin);
        application_.Terminate();
        return;
    }
    TickDeclaredPairs(catalogue_, plugin.Pairs());
    checked_ = CheckedFile{path, IdentityOfPath(path)};
}

bool TfrmAdapt::ListShowsDeclarationOf(const std::string& path) const {
    if (!checked_ || checked_->path != path) return false;
    try {
        return IdentityOfPath(path) == checked_->identity;
    } catch (const std::exception&) {
        return false;  // gone or unreadable: the check says what became of it
    }
}

void TfrmAdapt::btnOKClick() {
    // Another file than the list shows (a typed path, or the file changed since): its own
    // declaration is loaded first, as "..." loads it; the user's next "Set" writes.
    if (!ListShowsDeclarationOf(txtPath_.Text())) {
        InitMime();
        return;
    }
    declaration::PluginFile plugin(txtPath_.Text());
    switch (plugin.Refused()) {
    case Refusal::None: break;
    case Refusal::NoFile: ui::ShowWarning(Handle(), Text(IDS_CANNOT_OPEN_PLUGIN)); return;
    case Refusal::NoVersionObject: throw Error(plugin.Reason());
    default: ShowRefusal(plugin); return;  // nothing written, the window stays open
    }
    const declaration::WrittenLists lists = BuildWrittenLists(catalogue_);
    plugin.Write(lists);
    DeclareInBrowserCopies(txtPath_.Text(), lists.fileExtents, lists.mimeTypes);
    Close();
}

// A module that is not the maker's plug-in; a foreign one is named by its own description.
void TfrmAdapt::ShowRefusal(const declaration::PluginFile& plugin) {
    if (plugin.Refused() == Refusal::ForeignCompany) {
        ui::ShowWarning(Handle(), Text(IDS_NOT_THE_MAKERS_PLUGIN) + plugin.Comments());
    } else {
        ui::ShowWarning(Handle(), Text(IDS_NOT_A_PLUGIN));
    }
}

void TfrmAdapt::btnBrowse2Click() {
    if (NamesExistingFile(txtPath_.Text())) OpenDialog_.fileName = txtPath_.Text();
    if (!OpenDialog_.Execute(Handle())) return;
    txtPath_.SetText(OpenDialog_.fileName);
    InitMime();
}

void TfrmAdapt::btnResetClick() { InitMime(); }

void TfrmAdapt::btnCancelClick() { Close(); }

void TfrmAdapt::Close() { SendMessageA(Handle(), WM_CLOSE, 0, 0); }

void TfrmAdapt::FormClose() { SetPluginPath(); }

void TfrmAdapt::btnAddClick() {
    TfrmInput frmInput(application_, Handle());
    const int focused = tvTreeView_.FocusedRow();
    if (tvTreeView_.SelectedCount() > 0 && focused >= 0) {
        frmInput.txtExt.SetText(Trim(catalogue_.RowText(static_cast<std::size_t>(focused), 0)));
        frmInput.txtMime.SetText(Trim(catalogue_.RowText(static_cast<std::size_t>(focused), 1)));
    }
    if (frmInput.ShowModal() == TfrmInput::kResultAccepted && !frmInput.AcceptedExt().empty()) {
        catalogue_.AppendRow(frmInput.txtExt.Text(), " " + frmInput.txtMime.Text(), true);
    }
}

void TfrmAdapt::tvTreeViewDblClick() {
    const int focused = tvTreeView_.FocusedRow();
    if (focused < 0) return;
    catalogue_.Toggle(static_cast<std::size_t>(focused));
}

void TfrmAdapt::tvTreeViewAfterSelectionChange() {
    btnAdd_.SetText(Text(tvTreeView_.SelectedCount() > 0 ? IDS_EDIT : IDS_ADD));
}

void TfrmAdapt::tvTreeViewMouseDown(bool rightButton) {
    if (rightButton) tvTreeView_.ClearSelection();
    tvTreeViewAfterSelectionChange();
}

LRESULT TfrmAdapt::HandleNotify(const NMHDR& header) {
    if (tvTreeView_.HandleHeaderNotify(header)) return FALSE;
    if (LRESULT answer = 0; tvTreeView_.HandleListNotify(header, answer)) return answer;
    if (header.idFrom != static_cast<UINT_PTR>(ids::kList)) return 0;
    switch (header.code) {
    case NM_DBLCLK: tvTreeViewDblClick(); break;
    case NM_CLICK: tvTreeViewMouseDown(false); break;
    case NM_RCLICK: tvTreeViewMouseDown(true); break;
    case LVN_ITEMCHANGED: {
        const auto& change = reinterpret_cast<const NMLISTVIEW&>(header);
        if ((change.uChanged & LVIF_STATE) != 0 && ((change.uOldState ^ change.uNewState) & LVIS_SELECTED) != 0)
            tvTreeViewAfterSelectionChange();
        break;
    }
    default: break;
    }
    return 0;
}

LRESULT TfrmAdapt::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case ids::kPath:
            if (HIWORD(wParam) == EN_CHANGE) txtPathChange();
            break;
        case ids::kBrowse:
            if (HIWORD(wParam) == BN_CLICKED) btnBrowse2Click();
            break;
        case ids::kReset:
            if (HIWORD(wParam) == BN_CLICKED) btnResetClick();
            break;
        case ids::kSet:
            if (HIWORD(wParam) == BN_CLICKED) btnOKClick();
            break;
        case ids::kAbort:
            if (HIWORD(wParam) == BN_CLICKED) btnCancelClick();
            break;
        case ids::kAdd:
            if (HIWORD(wParam) == BN_CLICKED) btnAddClick();
            break;
        default: break;
        }
        return 0;
    case WM_NOTIFY: return HandleNotify(*reinterpret_cast<const NMHDR*>(lParam));
    case WM_DRAWITEM:
        if (ui::TFlatButton::DrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam))) return TRUE;
        break;
    case WM_CLOSE:
        FormClose();
        DestroyWindow(Handle());
        return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default: break;
    }
    return TWindow::HandleMessage(message, wParam, lParam);
}

void TfrmAdapt::ShowException(const std::exception& error) { application_.ShowException(Handle(), error); }

}  // namespace kestrand::editor
