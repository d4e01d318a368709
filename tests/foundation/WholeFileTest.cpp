// The one whole-file reader every layer uses: exact bytes, and failures that name the file.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "Errors.h"
#include "ScratchFolder.h"
#include "WholeFile.h"

using namespace kestrand;

namespace {

std::string Write(const test::ScratchFolder& folder, const std::string& name, const std::vector<std::uint8_t>& bytes) {
    const auto path = folder.Path() / name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path.string();
}

}  // namespace

TEST(WholeFile, GivesEveryByte) {
    test::ScratchFolder folder("whole-file");
    std::vector<std::uint8_t> large(3 * 1024 * 1024 + 7);
    for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<std::uint8_t>(i * 31 + i / 4096);
    const struct {
        const char* name;
        std::vector<std::uint8_t> bytes;
    } cases[] = {
        {"empty", {}},
        {"zeros and line ends", {0, '\r', '\n', 0, 0xFF, '\n'}},
        {"several megabytes", large},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ReadWholeFile(Write(folder, c.name, c.bytes)), c.bytes) << c.name;
    }
}

TEST(WholeFile, FailureNamesTheFile) {
    test::ScratchFolder folder("whole-file");
    // A folder opens on POSIX systems but cannot be read: it must not read as an empty file.
    for (const std::string& path : {(folder.Path() / "absent.txt").string(), folder.Path().string()}) {
        try {
            ReadWholeFile(path);
            ADD_FAILURE() << "no error for " << path;
        } catch (const SystemError& error) {
            EXPECT_NE(error.Code(), 0u) << path;
            EXPECT_EQ(error.Message().rfind("Cannot ", 0), 0u) << error.Message();
            EXPECT_NE(error.Message().find(path), std::string::npos) << error.Message();
        }
    }
}
