// PlugTuner: chooses which MIME types and extensions the browser plug-in declares.
#include <windows.h>

#include <commctrl.h>

#include "Application.h"
#include "FormEdit.h"
#include "TextIds.h"
#include "Texts.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    // The layout scales itself by the display's resolution (ui::Place); the system need not
    // stretch the windows as pictures.
    SetProcessDPIAware();
    INITCOMMONCONTROLSEX controls{sizeof(controls), ICC_LISTVIEW_CLASSES | ICC_PROGRESS_CLASS | ICC_BAR_CLASSES |
                                                        ICC_TAB_CLASSES | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&controls);
    kestrand::editor::TApplication application;
    // The title is every box's caption, so it is there before the first box can show: the main
    // window's creation already checks the plug-in.
    application.SetTitle(kestrand::editor::Text(IDS_APPLICATION_TITLE));
    try {
        kestrand::editor::TfrmAdapt frmAdapt(application);
        return application.Run(frmAdapt.Handle());
    } catch (const std::exception& error) {
        application.ShowException(nullptr, error);
        return 1;
    }
}
