// How long PlugTuner takes from its start until its window shows the list filled and checked
// (the window appears only after the catalogue load and the plug-in check), with a catalogue
// of 5,000 lines, against an empty Win32 program showing its window in the same run (the peer:
// what starting any windowed program costs here). Prints the figures; asserts nothing.
// usage: plugtuner_benchmark.exe [RUNS]   (PlugTuner.exe and NPKestrand.dll beside this program)
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <functional>
#include <vector>

#include "OwnedHandles.h"
#include "PlugTunerSession.h"

using namespace kestrand::editor::testing;

namespace {

// Polled finely: the figures are a few tens of milliseconds apart.
bool PollFor(const std::function<bool()>& condition, std::chrono::seconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        Sleep(1);
    }
    return true;
}

struct VisibleWindowSearch {
    DWORD process;
    HWND found;
};

BOOL CALLBACK FindVisibleWindow(HWND window, LPARAM data) {
    auto* search = reinterpret_cast<VisibleWindowSearch*>(data);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != search->process || !IsWindowVisible(window)) return TRUE;
    search->found = window;
    return FALSE;
}

// Seconds from the start of an empty Win32 program until its window is visible.
std::vector<double> MeasureEmptyProgram(const fs::path& program, int runs) {
    std::vector<double> seconds;
    for (int run = 0; run < runs; ++run) {
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION started{};
        std::string commandLine = "\"" + program.string() + "\"";
        const auto start = std::chrono::steady_clock::now();
        if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                            &started))
            return seconds;
        const kestrand::ProcessHandles process(started);
        VisibleWindowSearch search{process.Id(), nullptr};
        const bool shown = PollFor(
            [&] {
                EnumWindows(&FindVisibleWindow, reinterpret_cast<LPARAM>(&search));
                return search.found != nullptr;
            },
            std::chrono::seconds(120));
        if (shown) seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (shown) PostMessageA(search.found, WM_CLOSE, 0, 0);
        WaitForSingleObject(process.Process(), 30000);
        if (!shown) return seconds;
    }
    std::sort(seconds.begin(), seconds.end());
    return seconds;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    ProgramFolder folder("benchmark");
    // 5,000 lines: comments, types with one to four extensions, some lines without any.
    std::string catalogue;
    int rows = 0;
    for (int line = 0; line < 5000; ++line) {
        if (line % 50 == 0) {
            catalogue += "// group " + std::to_string(line / 50) + "\r\n";
            continue;
        }
        catalogue += "application/x-bench-" + std::to_string(line);
        for (int word = 0; word < line % 5; ++word, ++rows)
            catalogue += " e" + std::to_string((line * 7 + word) % 9973);
        catalogue += "\r\n";
    }
    const fs::path plugin = folder.Copy("NPKestrand.dll");
    RegistryGuard registry;
    RegistryGuard::SetPluginValue(plugin.string());

    // The same start with a one-line catalogue: what starting the program costs by itself.
    auto measure = [&](const std::string& text, std::size_t& listed) {
        folder.WriteCatalogue(text);
        std::vector<double> seconds;
        for (int run = 0; run < runs; ++run) {
            const auto start = std::chrono::steady_clock::now();
            Session tuner(folder.Program());
            if (!PollFor([&] { return tuner.MainWindow() != nullptr; }, std::chrono::seconds(120))) return seconds;
            seconds.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            listed = tuner.RowCount();
            PostMessageA(tuner.MainWindow(), WM_CLOSE, 0, 0);
            tuner.WaitForExit();
        }
        std::sort(seconds.begin(), seconds.end());
        return seconds;
    };
    auto report = [&](const char* what, const std::vector<double>& seconds, std::size_t listed) {
        if (seconds.size() != static_cast<std::size_t>(runs)) {
            std::fprintf(stderr, "PlugTuner did not show its window\n");
            return false;
        }
        std::printf(
            "%s: %zu rows listed; start until the list is filled and checked: median %.3f s, best %.3f s, "
            "worst %.3f s (%d runs)\n",
            what, listed, seconds[seconds.size() / 2], seconds.front(), seconds.back(), runs);
        return true;
    };
    std::size_t listedSmall = 0;
    std::size_t listedLarge = 0;
    const auto small = measure("application/zip zip\r\n", listedSmall);
    const auto large = measure(catalogue, listedLarge);
    const auto empty = MeasureEmptyProgram(TestProgramFolder() / "empty_window.exe", runs);
    std::printf("catalogue of 5000 lines with %d rows\n", rows);
    if (!report("1-line catalogue", small, listedSmall) || !report("5000-line catalogue", large, listedLarge)) return 1;
    if (empty.size() != static_cast<std::size_t>(runs)) {
        std::fprintf(stderr, "the empty program did not show its window\n");
        return 1;
    }
    const double emptyMedian = empty[empty.size() / 2];
    const double largeMedian = large[large.size() / 2];
    std::printf("empty Win32 program until its window shows: median %.3f s\n", emptyMedian);
    std::printf("PlugTuner ready with the 5000-line catalogue: %.0f ms after the empty program's window (%.2fx)\n",
                (largeMedian - emptyMedian) * 1e3, largeMedian / emptyMedian);
    return 0;
}
