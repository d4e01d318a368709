// The main window: the catalogue list with the plug-in's declared pairs ticked, the plug-in's
// path, and the actions that check the plug-in and write the ticked pairs into it.
#pragma once

#include <optional>
#include <string>

#include "Application.h"
#include "Bevel.h"
#include "CatalogueListRows.h"
#include "CheckListView.h"
#include "FileIdentity.h"
#include "FlatButton.h"
#include "FlatEdit.h"
#include "Handles.h"
#include "Label.h"
#include "OpenFileDialog.h"
#include "PluginFile.h"
#include "Panel.h"
#include "Picture.h"
#include "ProgressBar.h"
#include "Window.h"

namespace kestrand::editor {

class TfrmAdapt : public ui::TWindow {
public:
    // Creates the window and its controls and runs FormCreate; the window is not yet shown.
    explicit TfrmAdapt(TApplication& application);

    // Operations.
    void CheckList(const std::string& path);
    void InitMime();
    std::string GetPluginPath();
    void SetPluginPath();

    // Handlers.
    void FormCreate();
    void FormClose();
    void txtPathChange();
    void btnBrowse2Click();
    void btnResetClick();
    void btnOKClick();
    void btnCancelClick();
    void btnAddClick();
    void tvTreeViewDblClick();
    void tvTreeViewAfterSelectionChange();
    void tvTreeViewMouseDown(bool rightButton);

protected:
    LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;
    void ShowException(const std::exception& error) override;

private:
    void CreateControls();
    LRESULT HandleNotify(const NMHDR& header);
    void ShowRefusal(const declaration::PluginFile& plugin);
    // True when the list shows the declaration of the file `path` names now: the last check
    // passed for that path, and the file has not been replaced or changed since.
    bool ListShowsDeclarationOf(const std::string& path) const;
    // Closes the main window as the close box does.
    void Close();

    // The controls keep the names the window's handlers and its description use; where a name
    // does not say what the control is, the comment does.
    TApplication& application_;
    FontHandle font_;
    FontHandle headlineFont_;
    ui::TPanel pnlLeft_;
    ui::TPicture imgPlug_;
    ui::TPicture imgPages_;
    ui::TProgressBar ProgressBar_;  // the catalogue's loading, shown only while it lasts
    ui::TPicture Image3_;           // the picture beside the headline
    ui::TLabel Label2_;             // the headline
    ui::TBevel Bevel1_;             // the rule under the headline
    ui::TBevel Bevel2_;             // the rule over the buttons
    ui::TPanel pnlList_;
    ui::TCheckListView tvTreeView_;             // the catalogue: a list of checked rows, not a tree
    CatalogueListRows catalogue_{tvTreeView_};  // the list's rows
    ui::TFlatButton btnAdd_;
    ui::TLabel Label1_;  // the caption of the plug-in's path
    ui::TFlatEdit txtPath_;
    ui::TFlatButton btnBrowse2_;
    ui::TFlatButton btnReset_;
    ui::TFlatButton btnOK_;      // "Set": writes the ticked pairs into the plug-in
    ui::TFlatButton btnCancel_;  // "Abort"
    ui::TOpenFileDialog OpenDialog_;

    // The file whose declaration the list shows: the last check passed for it. "Set" writes into
    // this file only.
    struct CheckedFile {
        std::string path;
        FileIdentity identity;
    };
    std::optional<CheckedFile> checked_;
};

}  // namespace kestrand::editor
