// Plays the road of one download with the stand-ins and tells each step:
//   browser_standin URL
// It starts the download manager stand-in, loads the plug-in as a browser does, streams the URL
// to an instance in a real window, then repeats the road with the download manager not running,
// with the manager running but "Parameter" locked against writing, and with nothing to start.
// The registry values it changes are put back at the end.
#include <windows.h>

#include <cstdio>
#include <string>

#include "BrowserHost.h"
#include "BuildSettings.h"
#include "InstanceData.h"
#include "PluginTestSupport.h"
#include "RecordText.h"

using namespace kestrand::plugintest;
using kestrand::plugin::InstanceData;
using kestrand::standin::BrowserHost;
using kestrand::standin::PluginArea;
using kestrand::standin::PluginInstance;
using kestrand::standin::Quoted;

namespace {

int step = 0;

void Say(const std::string& text) { std::printf("%2d. %s\n", ++step, text.c_str()); }

std::string CallsSince(const BrowserHost& host, std::size_t first) {
    std::string text;
    for (std::size_t i = first; i < host.calls.size(); ++i) {
        const auto& call = host.calls[i];
        text += text.empty() ? "" : ", ";
        if (call.function == "geturl") {
            text += "geturl(" + Quoted(call.url) + ", " + Quoted(call.target) + ")";
        } else if (call.function == "memalloc") {
            text += "memalloc(" + std::to_string(call.size) + " bytes)";
        } else {
            text += call.function + "(the record)";
        }
    }
    return text.empty() ? "none" : text;
}

bool TakenOver(const PluginArea& area) {
    return reinterpret_cast<WNDPROC>(GetWindowLongPtrA(area.handle(), GWLP_WNDPROC)) != area.ownProcedure();
}

void PlayOneDownload(BrowserHost& host, const std::string& url) {
    PluginArea area;
    std::size_t mark = host.calls.size();
    PluginInstance instance(host, NP_FULL);
    Say("browser: NPP_New answers " + std::to_string(instance.newResult) +
        "; browser calls: " + CallsSince(host, mark));
    const NPError setWindow = instance.SetWindow(area.handle());
    Say("browser: NPP_SetWindow answers " + std::to_string(setWindow) +
        "; the plug-in took the window over: " + (TakenOver(area) ? "yes" : "no"));
    mark = host.calls.size();
    const auto answers = instance.Stream(url);
    const auto* record = static_cast<const InstanceData*>(instance.npp()->pdata);
    Say("browser: stream of " + Quoted(url) + ": NPP_NewStream " + std::to_string(answers.newStream) +
        ", NPP_WriteReady " + std::to_string(answers.writeReady) + ", NPP_Write " + std::to_string(answers.write) +
        " (the browser drops the stream), NPP_DestroyStream " + std::to_string(answers.destroyStream));
    Say("plug-in: hand-off result " + std::to_string(record->handOffResult) +
        "; browser calls: " + CallsSince(host, mark));
    const auto text = HandOffTextBytes();
    Say("registry: \"Parameter\" holds " + (text ? Quoted(*text) : std::string("nothing")));
    UpdateWindow(area.handle());
    Say(std::string("window: shows the ") + (record->handOffResult ? "\"taken\"" : "\"could not take over\"") +
        " lines");
    mark = host.calls.size();
    const NPError destroy = instance.Destroy();
    Say("browser: NPP_Destroy answers " + std::to_string(destroy) + "; browser calls: " + CallsSince(host, mark) +
        "; the window has its own procedure back: " + (TakenOver(area) ? "no" : "yes"));
}

void SayRecord(const ManagerCopy& manager) {
    for (const std::string& line : manager.Record()) {
        Say("download manager: " + line);
    }
}

int Play(const std::string& url) {
    ConsoleKeyGuard registry;
    ScratchFolder scratch;
    ManagerCopy manager(scratch.Path().string() + "\\Kestrand.exe");
    SetManagerPath(manager.path());
    Say("set-up: \"KestrandPath\" = " + Quoted(manager.path()));

    BrowserHost host(PluginPath());
    const NPError negotiated = host.Negotiate();
    Say("browser: loaded " + PluginPath() + "; NP_GetEntryPoints and NP_Initialize answer " +
        std::to_string(negotiated) + "; plug-in table version " + std::to_string(host.pluginFuncs.version));

    std::printf("\n-- The download manager runs --\n");
    {
        RunningManager running(manager);
        Say("download manager: started, its window of class \"TfrmKSMain\" is open");
        PlayOneDownload(host, url);
        running.Stop();
        SayRecord(manager);
    }

    std::printf("\n-- The download manager does not run: the plug-in starts it --\n");
    DeleteFileA((manager.path() + ".record").c_str());
    PlayOneDownload(host, url);
    if (!manager.WaitUntilEnded()) {
        Say("download manager: did not record its start in time");
    }
    SayRecord(manager);

    std::printf("\n-- The download manager runs, but \"Parameter\" cannot be written --\n");
    DeleteFileA((manager.path() + ".record").c_str());
    {
        RunningManager running(manager);
        Say("download manager: started, its window of class \"TfrmKSMain\" is open");
        {
            ConsoleKeyWritesDenied locked;
            Say("set-up: the key \"Software\\Brannwick\\Kestrand\\Console\" refuses to be written");
            PlayOneDownload(host, url);
        }
        running.Stop();
        SayRecord(manager);
    }

    std::printf("\n-- Nothing to start: no \"KestrandPath\" --\n");
    DeleteManagerPath();
    PlayOneDownload(host, url);

    Say("browser: NP_Shutdown answers " + std::to_string(host.Shutdown()));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string url = argc > 1 ? argv[1] : "http://downloads.example.com/files/archive.zip";
    try {
        return Play(url);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "browser stand-in: %s\n", error.what());
        return 1;
    }
}
