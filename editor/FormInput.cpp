#include "FormInput.h"

#include "ControlIds.h"
#include "Declaration.h"
#include "MessageBoxes.h"
#include "TextIds.h"
#include "Texts.h"

namespace kestrand::editor {

namespace {
constexpr const char* kClassName = "TfrmInput";
constexpr SIZE kClientSize{287, 148};
}  // namespace

TfrmInput::TfrmInput(TApplication& application, HWND over) : application_(application), owner_(over) {
    RegisterWindowClass(kClassName, nullptr);
    CreateTopLevel(kClassName, Text(IDS_INPUT_CAPTION), WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN,
                   WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT, POINT{CW_USEDEFAULT, CW_USEDEFAULT}, kClientSize, over);
    font_ = ui::MakeFont("MS Sans Serif", 8);
    CreateControls();
}

void TfrmInput::CreateControls() {
    HWND self = Handle();
    pnlLeft_.Create(self, ui::Place(0, 0, 57, kClientSize.cy), ui::TPanel::Fill::White, false);
    imgMain_.Create(self, IDI_PAGES, ui::Place(9, 16, 36, 52), GetSysColor(COLOR_WINDOW));
    Image1_.Create(self, IDI_MARKER, ui::Place(73, 16, 9, 9), GetSysColor(COLOR_BTNFACE));
    lblInput_.Create(self, Text(IDS_INPUT_EXTENSION), POINT{86, 13}, font_.Get());
    txtExt.Create(self, ids::kInputExt, ui::Place(72, 30, 201, 20), "", font_.Get());
    Label1_.Create(self, Text(IDS_INPUT_MIME_TYPE), POINT{73, 61}, font_.Get());
    txtMime.Create(self, ids::kInputMime, ui::Place(72, 78, 201, 20), Text(IDS_INPUT_DEFAULT_MIME), font_.Get());
    btnDone_.Create(self, ids::kInputDone, ui::Place(115, 116, 80, 24), Text(IDS_INPUT_OK), IDI_SET, font_.Get());
    btnDone_.SetToolTip(Text(IDS_INPUT_OK_HINT));
    btnCancel_.Create(self, ids::kInputCancel, ui::Place(195, 116, 80, 24), Text(IDS_INPUT_CANCEL), IDI_ABORT,
                      font_.Get());
    btnCancel_.SetToolTip(Text(IDS_INPUT_CANCEL_HINT));
    pnlLeft_.SendToBack();
}

int TfrmInput::ShowModal() {
    // Centred over the main window, inside the screen's work area.
    RECT frame;
    RECT over;
    GetWindowRect(Handle(), &frame);
    GetWindowRect(owner_, &over);
    const SIZE size{frame.right - frame.left, frame.bottom - frame.top};
    const POINT place = ui::InsideWorkArea(POINT{over.left + (over.right - over.left - size.cx) / 2,
                                                 over.top + (over.bottom - over.top - size.cy) / 2},
                                           size);
    SetWindowPos(Handle(), nullptr, place.x, place.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);

    modalResult_ = 0;
    EnableWindow(owner_, FALSE);
    ShowWindow(Handle(), SW_SHOW);
    SetFocus(txtExt.Handle());
    SendMessageA(txtExt.Handle(), EM_SETSEL, 0, -1);
    MSG message;
    for (;;) {
        if (modalResult_ != 0) {
            if (FormCloseQuery()) break;
            modalResult_ = 0;
            continue;
        }
        const BOOL got = GetMessageA(&message, nullptr, 0, 0);
        if (got == 0 || got == -1) {
            // The program is ending: leave the request for the main loop.
            PostQuitMessage(0);
            modalResult_ = kResultCancelled;
            break;
        }
        if (PreviewKey(message)) continue;
        if (!IsDialogMessageA(Handle(), &message)) {
            TranslateMessage(&message);
            DispatchMessageA(&message);
        }
    }
    FormClose();
    EnableWindow(owner_, TRUE);
    ShowWindow(Handle(), SW_HIDE);
    SetActiveWindow(owner_);
    return modalResult_;
}

bool TfrmInput::PreviewKey(MSG& message) {
    if (message.message != WM_KEYDOWN) return false;
    if (message.hwnd != Handle() && !IsChild(Handle(), message.hwnd)) return false;
    try {
        FormKeyDown(message.wParam);
    } catch (const std::exception& error) {
        ShowException(error);
    }
    return message.wParam == 0;
}

void TfrmInput::FormKeyDown(WPARAM& key) {
    if (key == VK_ESCAPE) {
        SetModalResult(kResultCancelled);
    } else if (key == VK_RETURN) {
        SetModalResult(kResultAccepted);
    }
    if (key == VK_ESCAPE || key == VK_RETURN) key = 0;
}

bool TfrmInput::FormCloseQuery() {
    if (modalResult_ != kResultAccepted) return true;
    // A "|" would split the plug-in's lists when they are written.
    for (const auto* field : {&txtExt, &txtMime}) {
        if (const char forbidden = declaration::ForbiddenPieceCharacter(field->Text()); forbidden != '\0') {
            ui::ShowWarning(Handle(), declaration::ForbiddenCharacterMessage(Text(IDS_FORBIDDEN_CHARACTER), forbidden));
            SetFocus(field->Handle());
            return false;
        }
    }
    return true;
}

void TfrmInput::FormClose() {
    acceptedExt_.clear();
    if (modalResult_ == kResultAccepted) acceptedExt_ = txtExt.Text();
}

void TfrmInput::btnCancelClick() { SetModalResult(kResultCancelled); }

LRESULT TfrmInput::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
        if (HIWORD(wParam) == BN_CLICKED) {
            if (LOWORD(wParam) == ids::kInputDone) SetModalResult(kResultAccepted);
            if (LOWORD(wParam) == ids::kInputCancel) btnCancelClick();
        }
        return 0;
    case WM_DRAWITEM:
        if (ui::TFlatButton::DrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam))) return TRUE;
        break;
    case WM_CLOSE: SetModalResult(kResultCancelled); return 0;
    default: break;
    }
    return TWindow::HandleMessage(message, wParam, lParam);
}

void TfrmInput::ShowException(const std::exception& error) { application_.ShowException(Handle(), error); }

}  // namespace kestrand::editor
