// The "New MIME Type" dialog: asks for one extension and its MIME type. Modal; it sees every
// key before the focused control does, so Enter accepts and Esc cancels from either field.
#pragma once

#include <string>

#include "Application.h"
#include "Bevel.h"
#include "FlatButton.h"
#include "FlatEdit.h"
#include "Handles.h"
#include "Label.h"
#include "Panel.h"
#include "Picture.h"
#include "Window.h"

namespace kestrand::editor {

class TfrmInput : public ui::TWindow {
public:
    static constexpr int kResultAccepted = 1;
    static constexpr int kResultCancelled = 2;

    TfrmInput(TApplication& application, HWND over);

    // Shows the dialog centred over its owner until a result is set; returns the result.
    int ShowModal();

    // The extension when the dialog was accepted, otherwise empty.
    const std::string& AcceptedExt() const noexcept { return acceptedExt_; }

    ui::TFlatEdit txtExt;
    ui::TFlatEdit txtMime;

    // Handlers.
    void FormKeyDown(WPARAM& key);
    // Whether the dialog may close with its result: a "|" in either field is refused.
    bool FormCloseQuery();
    void FormClose();
    void btnCancelClick();

protected:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void ShowException(const std::exception& error) override;

private:
    void CreateControls();
    void SetModalResult(int result) { modalResult_ = result; }
    bool PreviewKey(MSG& message);

    TApplication& application_;
    HWND owner_;
    FontHandle font_;
    ui::TPanel pnlLeft_;
    ui::TPicture imgMain_;
    ui::TPicture Image1_;  // the marker beside the first field
    ui::TLabel lblInput_;
    ui::TLabel Label1_;  // the caption of the MIME type's field
    ui::TFlatButton btnDone_;
    ui::TFlatButton btnCancel_;
    int modalResult_ = 0;
    std::string acceptedExt_;
};

}  // namespace kestrand::editor
