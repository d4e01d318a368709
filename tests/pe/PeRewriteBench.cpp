// pe_rewrite_bench [count]: generates a module with `count` resources (20000 by default) of mixed
// kinds and sizes (about 30 MB), then times opening it (ReadPeFileResources) and resaving it
// (WritePeFileResources, same list) against reading the file into fresh memory and copying it;
// and the same for half as many resources, to show that the cost grows linearly.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>

#include "BenchModule.h"
#include "PeImage.h"
#include "PeWriter.h"
#include "PeTestSupport.h"
#include "WholeFile.h"

using namespace kestrand;
using namespace kestrand::test;
namespace fs = std::filesystem;

namespace {

double Seconds(const std::function<void()>& work) {
    double best = 1e9;
    for (int run = 0; run < 3; ++run) {
        auto start = std::chrono::steady_clock::now();
        work();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

struct Figures {
    std::size_t resources, bytes;
    double read, copy, open, save;
};

Figures Measure(const fs::path& folder, std::size_t count) {
    fs::path module = folder / ("bench-" + std::to_string(count) + ".dll");
    WriteBenchModule(module, count);
    std::vector<RawResource> opened = ReadPeFileResources(module.string());

    Figures figures{opened.size(), static_cast<std::size_t>(fs::file_size(module)), 0, 0, 0, 0};
    figures.read = Seconds([&] {
        if (ReadWholeFile(module.string()).size() != figures.bytes) std::abort();
    });
    figures.copy = Seconds([&] { fs::copy_file(module, folder / "copy.dll", fs::copy_options::overwrite_existing); });
    figures.open = Seconds([&] {
        if (ReadPeFileResources(module.string()).size() != opened.size()) std::abort();
    });
    figures.save = Seconds([&] { WritePeFileResources(module.string(), opened); });
    return figures;
}

void Print(const Figures& f) {
    std::printf(
        "%6zu resources, %5.1f MB: read into memory %.3f s, copy %.3f s, open %.3f s (%.1fx read), "
        "resave %.3f s (%.1fx read, %.1fx copy)\n",
        f.resources, f.bytes / 1e6, f.read, f.copy, f.open, f.open / f.read, f.save, f.save / f.read, f.save / f.copy);
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t count = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 20000;
    ScratchFolder folder("pe-bench");
    Figures full = Measure(folder.Path(), count);
    Figures half = Measure(folder.Path(), count / 2);
    Print(full);
    Print(half);
    // Reading the file alone is the yardstick: where the machine itself is not linear in the
    // size (memory mapping of large blocks), open and resave follow it, not the resource count.
    std::printf("full / half: open %.2f, resave %.2f, plain read %.2f (2.00 is linear)\n", full.open / half.open,
                full.save / half.save, full.read / half.read);
    return 0;
}
