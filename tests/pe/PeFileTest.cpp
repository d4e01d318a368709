// Writing a module file: all or nothing through a temporary file beside it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <utility>

#include "ChildProcess.h"
#include "Errors.h"
#include "PeFile.h"
#include "PeImage.h"
#include "PeWriter.h"
#include "PeTestSupport.h"

#ifndef _WIN32
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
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

#ifndef _WIN32
// No hidden temporary file (".NAME.XXXXXX") is left in the folder.
bool NoTempFiles(const fs::path& folder) {
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().filename().string().starts_with(".")) return false;
    }
    return true;
}
#endif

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

namespace {

// Tries the write after `prepare`; expects it refused with the original byte-identical and no file
// left behind. `write` runs the write and answers 0 for a refusal the way the case expects.
void ExpectRefusedLeavingTheOriginal(const std::function<void(const fs::path& module)>& prepare,
                                     const std::function<int(const fs::path& module)>& write) {
    ScratchFolder folder("pe-fail");
    fs::path module = folder.Path() / "module.dll";
    fs::copy_file(FixturePath("fixture32.dll"), module);
    if (prepare) prepare(module);
    const bool existed = fs::exists(module);
    const std::vector<std::uint8_t> before = existed ? FileBytes(module) : std::vector<std::uint8_t>{};
    const std::size_t filesBefore = FilesIn(folder.Path());
    EXPECT_EQ(write(module), 0);
    EXPECT_EQ(fs::exists(module), existed);
    if (existed) {
        EXPECT_EQ(FileBytes(module), before);
    }
    EXPECT_EQ(FilesIn(folder.Path()), filesBefore);
}

// 0 when the write raised a system error (or, for a damaged module, a format error).
int WriteExpectingRefusal(const fs::path& module, const std::function<void(const std::string& temp)>& seam,
                          bool damaged) {
    try {
        WritePeFileResourcesWithSeam(module.string(), NewList(), seam);
        return 1;  // the write succeeded
    } catch (const FormatError&) {
        return damaged ? 0 : 2;
    } catch (const SystemError& error) {
        return !damaged && error.Code() != 0 ? 0 : 3;
    }
}

}  // namespace

TEST(PeFile, AnyFailureLeavesTheOriginalByteIdentical) {
    struct Case {
        const char* what;
        std::function<void(const fs::path& module)> prepare;  // before the write
        std::function<void(const std::string& temp)> seam;    // between temporary file and rename
    };
    const Case cases[] = {
        {"failure after the temporary file is complete", nullptr,
         [](const std::string& temp) {
             if (!fs::exists(temp)) throw Error("no temporary file at " + temp);
             throw SystemError(5, "injected");
         }},
        {"file removed before the write", [](const fs::path& module) { fs::remove(module); }, nullptr},
        {"damaged module", [](const fs::path& module) { fs::resize_file(module, 0x100); }, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const bool damaged = std::string(c.what) == "damaged module";
        ExpectRefusedLeavingTheOriginal(
            c.prepare, [&](const fs::path& module) { return WriteExpectingRefusal(module, c.seam, damaged); });
    }
}

// Permissions bind no super-user: as root (as CI runs) the write runs in a child that has
// dropped root's rights, and the file and folder are that user's, so only the missing write
// right can refuse it.
TEST(PeFile, AMissingWriteRightRefusesTheWrite) {
    struct Case {
        const char* what;
        std::function<void(const fs::path& module)> takeRightAway;
    };
    const Case cases[] = {
        {"read-only file",
         [](const fs::path& module) {
             fs::permissions(module, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                             fs::perm_options::remove);
         }},
#ifndef _WIN32
        {"read-only folder",
         [](const fs::path& module) {
             fs::permissions(module.parent_path(),
                             fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                             fs::perm_options::remove);
         }},
#endif
    };
#ifndef _WIN32
    if (RunningAsRoot() && !UnprivilegedUser()) GTEST_SKIP() << "running as root, and no user \"nobody\" to drop to";
#endif
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
#ifdef _WIN32
        ExpectRefusedLeavingTheOriginal(
            c.takeRightAway, [](const fs::path& module) { return WriteExpectingRefusal(module, nullptr, false); });
#else
        const auto giveToUser = [&](const fs::path& module) {
            if (const auto user = UnprivilegedUser(); user && RunningAsRoot()) {
                ASSERT_EQ(::chown(module.parent_path().c_str(), user->uid, user->gid), 0);
                ASSERT_EQ(::chown(module.c_str(), user->uid, user->gid), 0);
            }
            c.takeRightAway(module);
        };
        ExpectRefusedLeavingTheOriginal(giveToUser, [](const fs::path& module) {
            const std::optional<ChildEnd> end =
                RunWithoutRootRights([&] { return WriteExpectingRefusal(module, nullptr, false); });
            return end ? end->exitCode : -1;
        });
#endif
    }
}

#ifndef _WIN32
namespace {
void WriteBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The change time comes from a clock that moves in ticks: waits for the next one, so that what
// is done now gets a change time of its own, as anything done a moment later would.
void AwaitTheChangeClock(const fs::path& path) {
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    for (;;) {
        timespec now{};
        ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
        if (now.tv_sec > info.st_ctim.tv_sec ||
            (now.tv_sec == info.st_ctim.tv_sec && now.tv_nsec > info.st_ctim.tv_nsec))
            return;
    }
}
}  // namespace

// On Windows a mapped file can be neither replaced nor written by another program; elsewhere it can.
TEST(PeFile, ASaveRefusesAFileThatAnotherProgramReplacedOrChanged) {
    struct Case {
        const char* what;
        std::function<void(const fs::path& module, const fs::path& other)> interfere;
        bool atTheLastMoment;  // after the save's last check, just before the new file is put in place
    };
    const auto renameOver = [](const fs::path& module, const fs::path& other) { fs::rename(other, module); };
    const Case cases[] = {
        {"replaced by a rename before the save", renameOver, false},
        {"replaced by a rename at the last moment", renameOver, true},
        {"overwritten in place",
         [](const fs::path& module, const fs::path& other) { WriteBytes(module, FileBytes(other)); }, false},
        {"rewritten in place with its size and modification time kept",
         [](const fs::path& module, const fs::path&) {
             struct stat before {};
             ASSERT_EQ(::stat(module.c_str(), &before), 0);
             std::vector<std::uint8_t> bytes = FileBytes(module);
             bytes[bytes.size() / 2] ^= 0xFF;
             AwaitTheChangeClock(module);
             WriteBytes(module, bytes);
             const timespec times[2] = {before.st_atim, before.st_mtim};
             ASSERT_EQ(::utimensat(AT_FDCWD, module.c_str(), times, 0), 0);
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder folder("pe-replaced");
        const fs::path module = folder.Path() / "module.dll";
        const fs::path other = folder.Path() / "other.dll";
        fs::copy_file(FixturePath("fixture32.dll"), module);
        fs::copy_file(FixturePath("fixture64.dll"), other);
        const std::vector<std::uint8_t> otherBytes = FileBytes(other);

        const auto opened = pefile::MappedFile::Open(module.string());
        const std::vector<RawResource> read = ReadPeResources(opened->Bytes());
        const std::vector<ResourceToWrite> list = ResourcesToWrite(read);
        std::function<void(const std::string&)> seam;
        std::vector<std::uint8_t> left = otherBytes;  // what the other program leaves at the path
        if (c.atTheLastMoment) {
            seam = [&](const std::string&) { c.interfere(module, other); };
        } else {
            c.interfere(module, other);
            left = FileBytes(module);
        }
        try {
            WritePeFileResources(*opened, opened->Identity(), module.string(), list, seam);
            ADD_FAILURE() << "the save went ahead";
        } catch (const Error& error) {
            EXPECT_NE(error.Message().find("another program"), std::string::npos) << error.Message();
        }
        EXPECT_EQ(FileBytes(module), left);
        EXPECT_TRUE(NoTempFiles(folder.Path()));
    }
}

// Another program shortens the module while it is read or written from: what lay past its new
// end reads as zeros instead of ending the program with SIGBUS, and the read or the save is
// refused, the file left as that program left it.
TEST(PeFile, AFileShortenedWhileItIsReadIsRefused) {
    struct Case {
        const char* what;
        std::uintmax_t (*newSize)(std::uintmax_t size);
        bool whileSaving;  // else while the resources are read
    };
    const auto emptied = [](std::uintmax_t) -> std::uintmax_t { return 0; };
    const auto halved = [](std::uintmax_t size) { return size / 2; };
    const auto endCut = [](std::uintmax_t size) { return size - 16; };  // inside the last page: no fault
    const Case cases[] = {
        {"emptied while read", emptied, false},
        {"halved while read", halved, false},
        {"its last bytes cut off while read", endCut, false},
        {"emptied while saved", emptied, true},
        {"halved while saved", halved, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder folder("pe-shortened");
        const fs::path module = folder.Path() / "module.dll";
        fs::copy_file(FixturePath("fixture64.dll"), module);
        const auto opened = pefile::MappedFile::Open(module.string());
        const auto shorten = [&] { fs::resize_file(module, c.newSize(opened->Bytes().size())); };
        try {
            if (c.whileSaving) {
                const std::vector<RawResource> read = ReadPeResources(opened->Bytes());
                const std::vector<ResourceToWrite> list = ResourcesToWrite(read);
                pefile::ReplaceFileAtomically(
                    module.string(),
                    [&](pefile::ByteSink& sink) {
                        shorten();
                        opened->ReadWhole([&](std::span<const std::uint8_t> image) {
                            ReplacePeResources(image, list, sink, opened.get());
                        });
                    },
                    {}, &opened->Identity());
            } else {
                opened->ReadWhole([&](std::span<const std::uint8_t> image) {
                    bool first = true;
                    std::vector<std::uint8_t> copied;
                    ForEachPeResource(
                        image, [&](const TResourceId&, const TResourceId&, std::uint16_t,
                                   std::span<const std::uint8_t> data, const std::shared_ptr<const ByteSource>&) {
                            if (std::exchange(first, false)) shorten();
                            copied.insert(copied.end(), data.begin(), data.end());
                        });
                });
            }
            ADD_FAILURE() << "no refusal";
        } catch (const Error& error) {
            EXPECT_NE(error.Message().find("another program has shortened"), std::string::npos) << error.Message();
            EXPECT_NE(error.Message().find(module.string()), std::string::npos) << error.Message();
        }
        EXPECT_EQ(fs::file_size(module), c.newSize(opened->Bytes().size()));
        EXPECT_TRUE(NoTempFiles(folder.Path()));
    }
}

TEST(PeFile, ASymbolicLinkIsWrittenThroughAndStaysALink) {
    ScratchFolder folder("pe-link");
    fs::create_directory(folder.Path() / "real");
    fs::create_directory(folder.Path() / "links");
    const fs::path target = folder.Path() / "real" / "module.dll";
    const fs::path link = folder.Path() / "links" / "module.dll";
    fs::copy_file(FixturePath("fixture64.dll"), target);
    fs::create_symlink("../real/module.dll", link);

    WritePeFileResources(link.string(), NewList());

    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), fs::path("../real/module.dll"));
    EXPECT_EQ(ReadPeFileResources(target.string()), NewList());
    EXPECT_TRUE(NoTempFiles(folder.Path() / "real"));
    EXPECT_TRUE(NoTempFiles(folder.Path() / "links"));
}

// A save by root keeps the file its owner's: owner, group and mode with the set-id bits. Where
// the owner or group cannot be kept (an ordinary user writes a file of a group not theirs), the
// save is refused, or, where that is allowed, the file becomes the user's without the set-id bits
// that would now belong to them.
TEST(PeFile, ASaveKeepsTheOwnerGroupAndModeOrRefuses) {
    const auto user = UnprivilegedUser();
    if (!RunningAsRoot() || !user) GTEST_SKIP() << "needs root and a user \"nobody\" to own the file";
    struct Case {
        const char* what;
        gid_t fileGroup;
        bool asTheUser;
        OwnerChange ownerChange;
        bool refused;
        mode_t expectedMode;
        gid_t expectedGroup;
    };
    const Case cases[] = {
        {"root saves the user's file", user->gid, false, OwnerChange::Refuse, false, 06750, user->gid},
        {"the user saves a file of root's group", 0, true, OwnerChange::Refuse, true, 06770, 0},
        {"the user saves a file of root's group, allowed to change it", 0, true, OwnerChange::Allow, false, 0770,
         user->gid},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder folder("pe-owner");
        const fs::path module = folder.Path() / "module.dll";
        fs::copy_file(FixturePath("fixture32.dll"), module);
        ASSERT_EQ(::chown(folder.Path().c_str(), user->uid, user->gid), 0);
        ASSERT_EQ(::chown(module.c_str(), user->uid, c.fileGroup), 0);
        ASSERT_EQ(::chmod(module.c_str(), c.asTheUser ? 06770 : 06750), 0);
        const std::vector<std::uint8_t> before = FileBytes(module);
        const auto write = [&] {
            const std::vector<RawResource> list = NewList();
            try {
                WritePeFileResources(module.string(), ResourcesToWrite(list), c.ownerChange);
                return 0;
            } catch (const OwnerNotKept&) {
                return 1;
            }
        };
        if (c.asTheUser) {
            const auto end = RunWithoutRootRights(write);
            ASSERT_TRUE(end);
            ASSERT_EQ(end->exitCode, c.refused ? 1 : 0);
        } else {
            ASSERT_EQ(write(), 0);
        }
        struct stat info {};
        ASSERT_EQ(::stat(module.c_str(), &info), 0);
        if (c.refused) {
            EXPECT_EQ(FileBytes(module), before);
            EXPECT_TRUE(NoTempFiles(folder.Path()));
        } else {
            EXPECT_EQ(ReadPeFileResources(module.string()), NewList());
        }
        EXPECT_EQ(info.st_uid, user->uid);
        EXPECT_EQ(info.st_gid, c.expectedGroup);
        EXPECT_EQ(info.st_mode & 07777, c.expectedMode);
    }
}

// INT and TERM during a save take the temporary file with them; a kill while it is written
// leaves none either (an unnamed file, linked in when complete). The original stays as it was.
TEST(PeFile, AnInterruptedSaveLeavesNoTemporaryFile) {
    struct Case {
        const char* what;
        int signal;
        bool whileWriting;  // else once the temporary file is complete, before the rename
    };
    const Case cases[] = {
        {"INT before the rename", SIGINT, false},
        {"TERM before the rename", SIGTERM, false},
        {"TERM while writing", SIGTERM, true},
        {"KILL while writing", SIGKILL, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ScratchFolder folder("pe-signal");
        const fs::path module = folder.Path() / "module.dll";
        fs::copy_file(FixturePath("fixture64.dll"), module);
        const std::vector<std::uint8_t> before = FileBytes(module);
        const ChildEnd end = RunInChild([&] {
            if (c.whileWriting) {
                pefile::ReplaceFileAtomically(module.string(),
                                              [&](pefile::ByteSink& sink) {
                                                  sink.Append(before);
                                                  ::raise(c.signal);
                                              },
                                              {});
            } else {
                WritePeFileResourcesWithSeam(module.string(), NewList(),
                                             [&](const std::string&) { ::raise(c.signal); });
            }
            return 0;
        });
        EXPECT_EQ(end.signal, c.signal);
        EXPECT_EQ(FileBytes(module), before);
        EXPECT_EQ(FilesIn(folder.Path()), 1u);
    }
}
#endif
