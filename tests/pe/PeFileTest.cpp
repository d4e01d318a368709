// Writing a module file: all or nothing through a temporary file beside it.
#include <gtest/gtest.h>

#include <filesystem>

#include "Errors.h"
#include "PeImage.h"
#include "PeTestSupport.h"

#ifndef _WIN32
#include <unistd.h>
#endif

using namespace kestrand;
using namespace kestrand::test;
namespace fs = std::filesystem;

namespace {

std::vector<RawResource> NewList() { return {RawResource{10, 5, 1033, Text("new bytes")}}; }

std::size_t FilesIn(const fs::path& folder) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

bool RunningAsRoot() {
#ifdef _WIN32
    return false;
#else
    return geteuid() == 0;
#endif
}

}  // namespace

TEST(PeFile, RewritesTheFileInPlaceKeepingItsPermissions) {
    ScratchFolder folder("pe-write");
    fs::path module = folder.Path() / "module.dll";
    fs::copy_file(FixturePath("fixture64.dll"), module);
#ifndef _WIN32
    fs::permissions(module, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
#endif
    WritePeFileResources(module.string(), NewList());
    EXPECT_EQ(ReadPeFileResources(module.string()), NewList());
    EXPECT_EQ(FilesIn(folder.Path()), 1u);  // no temporary file left behind
#ifndef _WIN32
    EXPECT_EQ(fs::status(module).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
#endif
}

TEST(PeFile, AnyFailureLeavesTheOriginalByteIdentical) {
    struct Case {
        const char* what;
        std::function<void(const fs::path& module)> prepare;  // before the write
        std::function<void(const std::string& temp)> seam;    // between temporary file and rename
        bool needsNonRoot;
    };
    const Case cases[] = {
        {"failure after the temporary file is complete", nullptr,
         [](const std::string& temp) {
             ASSERT_TRUE(fs::exists(temp));
             throw SystemError(5, "injected");
         },
         false},
        {"file removed before the write", [](const fs::path& module) { fs::remove(module); }, nullptr, false},
        {"read-only file",
         [](const fs::path& module) {
             fs::permissions(module, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                             fs::perm_options::remove);
         },
         nullptr, true},
#ifndef _WIN32
        {"read-only folder",
         [](const fs::path& module) {
             fs::permissions(module.parent_path(),
                             fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                             fs::perm_options::remove);
         },
         nullptr, true},
#endif
        {"damaged module", [](const fs::path& module) { fs::resize_file(module, 0x100); }, nullptr, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsNonRoot && RunningAsRoot()) {
            std::printf("skipped \"%s\": permissions do not bind the super-user\n", c.what);
            continue;
        }
        ScratchFolder folder("pe-fail");
        fs::path module = folder.Path() / "module.dll";
        fs::copy_file(FixturePath("fixture32.dll"), module);
        if (c.prepare) c.prepare(module);
        const bool existed = fs::exists(module);
        const std::vector<std::uint8_t> before = existed ? FileBytes(module) : std::vector<std::uint8_t>{};
        const std::size_t filesBefore = FilesIn(folder.Path());
        try {
            WritePeFileResourcesWithSeam(module.string(), NewList(), c.seam);
            ADD_FAILURE() << "the write succeeded";
        } catch (const FormatError&) {
            EXPECT_STREQ(c.what, "damaged module");
        } catch (const SystemError& error) {
            EXPECT_NE(error.Code(), 0u);
        }
        EXPECT_EQ(fs::exists(module), existed);
        if (existed) {
            EXPECT_EQ(FileBytes(module), before);
        }
        EXPECT_EQ(FilesIn(folder.Path()), filesBefore);
    }
}
