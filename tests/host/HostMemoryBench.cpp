// Prints the native host's peak memory over a typical browser session: the declared pairs, five
// hand-offs to the running download manager stand-in, and the declared pairs again, as one
// connection. Run under Wine by scripts/bench-host.sh; no test asserts these figures.
//   host_memory_bench [HOST]   (default: this build's KestrandHost.exe)
#include <windows.h>

#include <psapi.h>

#include <cstdio>
#include <string>

#include "BuildSettings.h"
#include "HostConnection.h"
#include "PluginTestSupport.h"

using namespace kestrand::hosttest;
using namespace kestrand::plugintest;

int main(int argc, char** argv) {
    try {
        const std::string host = argc > 1 ? argv[1] : HostPath();
        ConsoleKeyGuard registry;
        ScratchFolder scratch("host-bench");
        const std::string plugin = scratch.Path().string() + "\\NPKestrand.dll";
        if (!CopyFileA(FixturePath("PluginResources.dll").c_str(), plugin.c_str(), FALSE)) {
            std::fprintf(stderr, "host_memory_bench: cannot copy the plug-in fixture\n");
            return 1;
        }
        SetRememberedPlugin(plugin);
        ManagerCopy manager(scratch.Path().string() + "\\Kestrand.exe");
        RunningManager running(manager);

        HostConnection connection(host, {KESTRAND_CHROMIUM_EXTENSION_ORIGIN, "--parent-window=0"});
        bool answered = connection.Ask(R"({"request": "declared", "id": 0})")["ok"] == true;
        for (int i = 1; i <= 5; ++i) {
            const std::string request = Json{
                {"request", "handOff"},
                {"id", i},
                {"url", "http://downloads.example.com/file-" + std::to_string(i) + ".zip"},
                {"mimeType",
                 "application/zip"}}.dump();
            answered = connection.Ask(request)["taken"] == true && answered;
        }
        answered = connection.Ask(R"({"request": "declared", "id": 6})")["ok"] == true && answered;
        if (!answered) {
            std::fprintf(stderr, "host_memory_bench: the host did not answer every request as expected\n");
            return 1;
        }
        // Read while the host still waits for its next request.
        PROCESS_MEMORY_COUNTERS_EX counters{};
        counters.cb = sizeof counters;
        if (!GetProcessMemoryInfo(connection.Process(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters),
                                  sizeof counters)) {
            std::fprintf(stderr, "host_memory_bench: no memory figures for the host (error %lu)\n", GetLastError());
            return 1;
        }
        std::printf("peak working set\t%zu KiB\n", counters.PeakWorkingSetSize / 1024);
        std::printf("peak private bytes\t%zu KiB\n", counters.PeakPagefileUsage / 1024);
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "host_memory_bench: %s\n", error.what());
        return 1;
    }
}
