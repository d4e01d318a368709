// engine_open_bench MODULE HALF_MODULE: opening a module in process, against reading the same
// file into fresh memory; the scaling from HALF_MODULE (half as many resources) to MODULE; and in
// Windows builds the portable reader against the system's resource API (under Wine: Wine's).
// Medians of several runs; prints figures, asserts nothing.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ModuleFileAccess.h"
#include "ResourceModule.h"
#include "WholeFile.h"

using namespace kestrand;

namespace {

constexpr int kRuns = 7;

double MedianSeconds(const std::function<void()>& work) {
    std::vector<double> times;
    for (int run = 0; run < kRuns; ++run) {
        auto start = std::chrono::steady_clock::now();
        work();
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

double ReadIntoMemory(const std::string& path) {
    const auto size = std::filesystem::file_size(path);
    return MedianSeconds([&] {
        if (ReadWholeFile(path).size() != size) std::abort();
    });
}

// The portable reader, as the native builds' modules open.
double PortableOpen(const std::string& path, std::size_t& count) {
    return MedianSeconds([&] {
        TResourceModule module;
        ReadPeModuleResources(path,
                              [&](const TResourceId& type, const TResourceId& name, std::uint16_t language,
                                  const ResourceBytes& data) { module.CreateResource(type, name, data, language); });
        count = module.ResourceCount();
    });
}

#ifdef _WIN32
// The module through the system's resource API, as the Windows builds' modules open.
double SystemApiOpen(const std::string& path) {
    return MedianSeconds([&] {
        TResourceModule module;
        module.SetFileName(path);
    });
}
#endif

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "Usage: engine_open_bench MODULE HALF_MODULE\n");
        return 2;
    }
    double openFull = 0;
    for (int which = 1; which <= 2; ++which) {
        const std::string path = argv[which];
        std::size_t count = 0;
        double read = ReadIntoMemory(path);
        double open = PortableOpen(path, count);
        std::printf("open %zu resources (%.1f MB): %.1f ms, read into memory %.1f ms: %.2fx read", count,
                    static_cast<double>(std::filesystem::file_size(path)) / 1e6, open * 1e3, read * 1e3, open / read);
#ifdef _WIN32
        double api = SystemApiOpen(path);
        std::printf("; system resource API %.1f ms: %.2fx the API", api * 1e3, open / api);
#endif
        std::printf("\n");
        if (which == 1) {
            openFull = open;
        } else {
            std::printf("open scaling: %.2fx for twice the resources\n", openFull / open);
        }
    }
    return 0;
}
