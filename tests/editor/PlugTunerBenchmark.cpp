// How long PlugTuner takes from its start until its window shows the list filled and checked
// (the window appears only after the catalogue load and the plug-in check), with a catalogue
// of 5,000 lines. Prints the figures; asserts nothing.
// usage: plugtuner_benchmark.exe [RUNS]   (PlugTuner.exe and NPKestrand.dll beside this program)
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "PlugTunerSession.h"

using namespace kestrand::editor::testing;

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
        for (int word = 0; word < line % 5; ++word, ++rows) catalogue += " e" + std::to_string((line * 7 + word) % 9973);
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
            if (!Session::WaitFor([&] { return tuner.MainWindow() != nullptr; }, std::chrono::seconds(120))) return seconds;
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
        std::printf("%s: %zu rows listed; start until the list is filled and checked: median %.3f s, best %.3f s, "
                    "worst %.3f s (%d runs)\n",
                    what, listed, seconds[seconds.size() / 2], seconds.front(), seconds.back(), runs);
        return true;
    };
    std::size_t listedSmall = 0;
    std::size_t listedLarge = 0;
    const auto small = measure("application/zip zip\r\n", listedSmall);
    const auto large = measure(catalogue, listedLarge);
    std::printf("catalogue of 5000 lines with %d rows\n", rows);
    if (!report("1-line catalogue", small, listedSmall) || !report("5000-line catalogue", large, listedLarge)) return 1;
    return 0;
}
