// The one whole-file reader every layer uses: exact bytes, and failures that name the file.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "Errors.h"
#include "ScratchFolder.h"
#include "WholeFile.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>

#include "ChildProcess.h"
#endif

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

#ifndef _WIN32
// What is no regular file is refused at once, saying what it is: a pipe would hold the reader up
// until something writes into it, /dev/zero never ends. Each read runs in a child that an alarm
// ends, so that a reader that waits fails the test instead of holding it up.
TEST(WholeFile, RefusesWhatIsNoRegularFile) {
    test::ScratchFolder folder("whole-file");
    const std::string pipe = (folder.Path() / "pipe").string();
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const struct {
        std::string path;
        const char* kind;
    } cases[] = {{pipe, "a pipe"}, {"/dev/zero", "a character device"}};
    for (const auto& c : cases) {
        const test::ChildEnd end = test::RunInChild([&] {
            ::alarm(10);
            try {
                ReadWholeFile(c.path);
            } catch (const Error& error) {
                const bool clear = error.Message() == "Cannot read " + c.path + ": " + c.kind + ", not a regular file";
                return clear ? 0 : 2;
            }
            return 1;
        });
        EXPECT_EQ(end.signal, 0) << c.path;
        EXPECT_EQ(end.exitCode, 0) << c.path;
    }
}
#endif
