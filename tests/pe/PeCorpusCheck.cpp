// pe_corpus_check [folder...]: opens every file of the folders (by default Wine's PE32+ and PE32
// modules), rewrites its resources with the portable writer (same list), reopens the result and
// compares type, name, language, bytes and order. Prints the counts, every mismatch and every
// file whose size changed, with the largest growth; then adds one resource of kAdded bytes and
// prints by how much the file grew beyond kAdded rounded up to the file alignment, at worst.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "Errors.h"
#include "PeHeaders.h"
#include "PeImage.h"
#include "PeWriter.h"
#include "WholeFile.h"

using namespace kestrand;
namespace fs = std::filesystem;

namespace {

struct Counts {
    std::size_t files = 0, notModules = 0, withoutResources = 0, same = 0, different = 0, writeErrors = 0;
    std::size_t resources = 0;
    std::size_t sameSize = 0, grown = 0, shrunk = 0;
    std::size_t worstGrowth = 0;
    std::string worstFile;
    std::size_t worstExcess = 0;  // growth beyond the added bytes, rounded up to the file alignment
    std::string worstExcessFile;
};

constexpr std::size_t kAdded = 10000;

void Check(const fs::path& file, Counts& counts) {
    ++counts.files;
    std::vector<std::uint8_t> image = ReadWholeFile(file.string());
    std::vector<RawResource> list;
    try {
        list = ReadPeResources(image);
    } catch (const FormatError&) {
        ++counts.notModules;
        return;
    }
    if (list.empty()) {
        ++counts.withoutResources;
        return;
    }
    counts.resources += list.size();
    try {
        std::vector<std::uint8_t> written = ReplacePeResources(image, list);
        if (written.size() == image.size()) {
            ++counts.sameSize;
        } else {
            ++(written.size() > image.size() ? counts.grown : counts.shrunk);
            std::printf("SIZE %s: %zu -> %zu\n", file.string().c_str(), image.size(), written.size());
            if (written.size() > image.size() && written.size() - image.size() > counts.worstGrowth) {
                counts.worstGrowth = written.size() - image.size();
                counts.worstFile = file.filename().string();
            }
        }
        std::vector<RawResource> edited = list;
        edited.push_back(
            RawResource{TResourceId(u"CORPUSCHECK"), TResourceId(1), 0, std::vector<std::uint8_t>(kAdded, 0xA5)});
        const std::size_t grown = ReplacePeResources(image, edited).size() - image.size();
        const std::size_t fileAlignment = ParsePeHeaders(image).fileAlignment;
        const std::size_t expected = (kAdded + fileAlignment - 1) / fileAlignment * fileAlignment;
        if (grown > expected && grown - expected > counts.worstExcess) {
            counts.worstExcess = grown - expected;
            counts.worstExcessFile = file.filename().string();
        }
        if (ReadPeResources(written) == list) {
            ++counts.same;
        } else {
            ++counts.different;
            std::printf("DIFFERENT %s\n", file.string().c_str());
        }
    } catch (const Error& error) {
        ++counts.writeErrors;
        std::printf("ERROR %s: %s\n", file.string().c_str(), error.what());
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<fs::path> folders;
    for (int i = 1; i < argc; ++i) folders.emplace_back(argv[i]);
    if (folders.empty()) {
        folders = {"/usr/lib/x86_64-linux-gnu/wine/x86_64-windows", "/usr/lib/i386-linux-gnu/wine/i386-windows"};
    }
    bool failed = false;
    for (const auto& folder : folders) {
        std::error_code error;
        if (!fs::is_directory(folder, error)) {
            std::printf("%s: absent, skipped\n", folder.string().c_str());
            continue;
        }
        Counts counts;
        auto start = std::chrono::steady_clock::now();
        for (const auto& entry : fs::recursive_directory_iterator(folder)) {
            if (entry.is_regular_file()) Check(entry.path(), counts);
        }
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        std::printf(
            "%s: %zu files, %zu not modules, %zu without resources, %zu rewritten identically "
            "(%zu resources), %zu different, %zu write errors, %.1f s\n",
            folder.string().c_str(), counts.files, counts.notModules, counts.withoutResources, counts.same,
            counts.resources, counts.different, counts.writeErrors, seconds);
        std::printf(
            "%s: %zu of %zu rewritten files keep their size, %zu grow, %zu shrink; worst growth %zu bytes%s%s\n",
            folder.string().c_str(), counts.sameSize, counts.same + counts.different, counts.grown, counts.shrunk,
            counts.worstGrowth, counts.worstFile.empty() ? "" : " in ", counts.worstFile.c_str());
        std::printf(
            "%s: adding %zu bytes grows a file by at most %zu bytes more than that rounded up to the file "
            "alignment%s%s\n",
            folder.string().c_str(), kAdded, counts.worstExcess, counts.worstExcessFile.empty() ? "" : " in ",
            counts.worstExcessFile.c_str());
        failed = failed || counts.different != 0 || counts.writeErrors != 0;
    }
    return failed ? 1 : 0;
}
