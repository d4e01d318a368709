// Writing an output whole: the new bytes in place of an old file or as a new one, nothing else
// left in the folder, and a refusal that names the output and changes nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "AtomicFileWrite.h"
#include "Errors.h"
#include "ScratchFolder.h"
#include "WholeFile.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

using namespace kestrand;
namespace fs = std::filesystem;

namespace {

// Checks WriteFileAtomically by what it leaves on disk. Every test works in its own scratch
// folder, writes these bytes, reads them back, and counts the folder's entries to catch a leftover
// temporary file. The zero byte and the line ending in the data would expose a write that treats
// them as text.
const std::vector<std::uint8_t> kNew = {'n', 'e', 'w', 0, '\r', '\n'};

// A default-made directory_iterator is the end position, so the distance is the number of entries,
// links and subfolders included.
std::size_t EntriesIn(const fs::path& folder) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

}  // namespace

TEST(AtomicFileWrite, WritesANewFileOrReplacesAnOldOne) {
    for (const bool existing : {false, true}) {
        test::ScratchFolder folder("atomic-write");
        const fs::path path = folder.Path() / "out.txt";
        // The old text is longer than the new bytes, so writing over it without cutting the rest
        // would leave a tail that the comparison finds.
        if (existing) std::ofstream(path, std::ios::binary) << "an older and longer text";
        WriteFileAtomically(path.string(), kNew);
        EXPECT_EQ(ReadWholeFile(path.string()), kNew) << existing;
        EXPECT_EQ(EntriesIn(folder.Path()), 1u) << existing;
    }
}

TEST(AtomicFileWrite, RefusalNamesTheOutputAndChangesNothing) {
    test::ScratchFolder folder("atomic-write");
    fs::create_directory(folder.Path() / "folder");
    // One target is an existing folder, the other lies in a folder that does not exist.
    for (const fs::path& path : {folder.Path() / "folder", folder.Path() / "missing" / "out.txt"}) {
        try {
            WriteFileAtomically(path.string(), kNew);
            ADD_FAILURE() << "no error for " << path;
        } catch (const SystemError& error) {
            // rfind with position 0 tests whether the message starts with this text; what follows
            // may differ between systems.
            EXPECT_EQ(error.Message().rfind("Cannot write " + path.string(), 0), 0u) << error.Message();
        }
    }
    EXPECT_TRUE(fs::is_directory(folder.Path() / "folder"));
    EXPECT_TRUE(fs::is_empty(folder.Path() / "folder"));
    // Only the folder made above remains: no temporary file, and the missing parent was not
    // created.
    EXPECT_EQ(EntriesIn(folder.Path()), 1u);
}

#ifndef _WIN32

TEST(AtomicFileWrite, KeepsPermissionsAndLinks) {
    test::ScratchFolder folder("atomic-write");
    const fs::path old = folder.Path() / "old.txt";
    std::ofstream(old) << "old";
    ASSERT_EQ(::chmod(old.c_str(), 0640), 0);
    const fs::path link = folder.Path() / "link.txt";
    // The target is relative, so it is resolved from the link's own folder.
    fs::create_symlink("old.txt", link);

    WriteFileAtomically(link.string(), kNew);
    // Replacing the path as given would put a plain file where the link was and leave old.txt
    // unchanged, so the link must be followed first.
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadWholeFile(old.string()), kNew);
    struct stat info {};
    ASSERT_EQ(::stat(old.c_str(), &info), 0);
    // The mask removes the file type bits that st_mode also holds.
    EXPECT_EQ(info.st_mode & 07777, 0640u);

    // A new file gets what open() would give it.
    const mode_t mask = ::umask(027);
    const fs::path made = folder.Path() / "new.txt";
    // 0666 without the bits of 027 gives 0640. The mask belongs to the whole process, so it is put
    // back right after the write.
    WriteFileAtomically(made.string(), kNew);
    ::umask(mask);
    ASSERT_EQ(::stat(made.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(EntriesIn(folder.Path()), 3u);
}

#endif
