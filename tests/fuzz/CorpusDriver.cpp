// Runs a fuzz target once on every file of the folders (or files) given, for the regular tests:
// every seed file and every input a fuzzing run once found must keep passing.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "WholeFile.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {
void RunOne(const std::filesystem::path& file) {
    const std::vector<std::uint8_t> bytes = kestrand::ReadWholeFile(file.string());
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
}
}  // namespace

int main(int argc, char** argv) {
    std::size_t count = 0;
    for (int i = 1; i < argc; ++i) {
        std::filesystem::path path(argv[i]);
        if (std::filesystem::is_directory(path)) {
            for (const auto& entry : std::filesystem::recursive_directory_iterator(path)) {
                if (entry.is_regular_file()) {
                    RunOne(entry.path());
                    ++count;
                }
            }
        } else {
            RunOne(path);
            ++count;
        }
    }
    // Also the empty input, which every reader must survive.
    LLVMFuzzerTestOneInput(nullptr, 0);
    std::printf("%zu inputs ran\n", count + 1);
    return 0;
}
