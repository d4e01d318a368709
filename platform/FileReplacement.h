// Replacing a file's whole content all or nothing: the new content goes to a temporary file in the
// same folder, which takes the original's place by a rename only when it is complete.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

#include "FileIdentity.h"
#include "OwnedHandles.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace kestrand {

class FileReplacement {
public:
    // What a missing file means: an error (replacing a file that was read), or a new file to make
    // (writing an output).
    enum class IfMissing { Refuse, Create };

    // Prepares the replacement of `path`. A symbolic link is followed: its target is replaced and
    // the link stays a link. A hard link is split: the other names keep the old content. Raises
    // SystemError naming the path when the file is missing (unless it may be created), is no
    // regular file or cannot be written (a read-only file is refused, as opening it for update
    // would be, although a rename could replace it). A new file gets the permissions a newly
    // made file would.
    explicit FileReplacement(const std::string& path, IfMissing ifMissing = IfMissing::Refuse);
    // Without Commit, the temporary file goes and the original stays as it was.
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // The file that is replaced: the path with a final symbolic link resolved.
    const std::string& Target() const noexcept { return target_; }

    void Write(std::span<const std::uint8_t> bytes);
    void WriteAt(std::size_t offset, std::span<const std::uint8_t> bytes);

    // Puts the new content in place: flushes it to the disk, gives it the original's owner, group
    // and permissions (set-id bits dropped where the owner cannot be kept), refuses when `expected`
    // is given and the target is no longer that file (RequireSameFile), renames it over the
    // target and syncs the folder, so that the replacement survives a power cut.
    // `beforeReplace` (may be empty) runs with the complete temporary file's name just before
    // the check; whatever it throws fails the replacement. Returns the identity of the file now
    // in place, against which the next replacement can check.
    FileIdentity Commit(const FileIdentity* expected,
                        const std::function<void(const std::string& tempPath)>& beforeReplace);

private:
    std::string target_;
    std::string tempPath_;  // the temporary file's name, once it has one
    bool replaced_ = false;
#ifdef _WIN32
    DWORD attributes_ = 0;
    FileHandle file_;
#else
    struct stat original_ {};
    bool created_ = false;  // no original: its owner and mode are the new file's own
    FileDescriptor file_;
    bool unnamed_ = false;  // made with O_TMPFILE: nothing to remove until it is linked in
#endif
};

}  // namespace kestrand
