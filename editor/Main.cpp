// PlugTuner: chooses which MIME types and extensions the browser plug-in declares.
#include <windows.h>

#include <commctrl.h>

#include "Application.h"
#include "FormEdit.h"
#include "MessageBoxes.h"
#include "TextIds.h"
#include "Texts.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_LISTVIEW_CLASSES | ICC_PROGRESS_CLASS | ICC_BAR_CLASSES |
                                                        ICC_TAB_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    kestrand::editor::TApplication application;
    try {
        kestrand::editor::TfrmAdapt frmAdapt(application);
        application.SetTitle(kestrand::editor::Text(IDS_APPLICATION_TITLE));
        return application.Run(frmAdapt.Handle());
    } catch (const std::exception& error) {
        kestrand::ui::ShowErrorBox(nullptr, "PlugTuner", error.what());
        return 1;
    }
}
