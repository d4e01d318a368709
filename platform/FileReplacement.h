// Replacing a file's whole content all or nothing: the new content goes to a temporary file in the
// same folder, which takes the original's place (an atomic exchange or a rename) only when it is complete.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "Errors.h"
#include "FileIdentity.h"
#include "OwnedHandles.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace kestrand {

// What a replacement does where the file's owner and group cannot be kept (POSIX): the user who
// writes it may write the file but not give a new file its owner, or a group the user is not in.
enum class OwnerChange {
    Refuse,  // OwnerNotKept; nothing is written
    Allow,   // the new file is the writer's, without the set-id bits, which would belong to them
};

// Raised by a replacement that would have to change the file's owner or group, where that is refused.
class OwnerNotKept : public Error {
public:
    using Error::Error;
};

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
    explicit FileReplacement(const std::string& path, IfMissing ifMissing = IfMissing::Refuse,
                             OwnerChange ownerChange = OwnerChange::Refuse);
    // Without Commit, the temporary file goes and the original stays as it was.
    ~FileReplacement();
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;

    // The file that is replaced: the path with a final symbolic link resolved.
    const std::string& Target() const noexcept { return target_; }

    void Write(std::span<const std::uint8_t> bytes);
    void WriteAt(std::size_t offset, std::span<const std::uint8_t> bytes);

    // Puts the new content in place: gives it the original's owner and group (or OwnerNotKept,
    // see OwnerChange), extended attributes (its ACL among them) and permissions, flushes it to the
    // disk, refuses while a guarded mapping has lost bytes (RequireNoMappingLost) and, when
    // `expected` is given, unless the target is still that file (RequireSameFile). Then (POSIX)
    // it exchanges the two files in one step and checks that what it took out is the file that
    // was read, putting it back and refusing otherwise, so that a file another program puts there
    // at the last moment is never lost; syncs the folder, so that the replacement survives a power
    // cut. `lastMoment` (may be empty; a test seam) runs with the complete temporary file's name
    // after the checks, just before the exchange; whatever it throws fails the replacement.
    // Returns the identity of the file now in place, against which the next replacement can check.
    FileIdentity Commit(const FileIdentity* expected,
                        const std::function<void(const std::string& tempPath)>& lastMoment);

private:
    std::string target_;
    std::string tempPath_;  // the temporary file's name, once it has one
    bool replaced_ = false;
#ifdef _WIN32
    DWORD attributes_ = 0;
    FileHandle file_;
#else
    void KeepOwnerAttributesAndMode(int fd);
    void PutInPlace(const FileIdentity* expected);

    struct stat original_ {};
    bool created_ = false;  // no original: its owner and mode are the new file's own
    OwnerChange ownerChange_;
    std::vector<std::pair<std::string, std::vector<char>>> attributes_;  // the original's, name and value
    FileDescriptor file_;
    bool unnamed_ = false;  // made with O_TMPFILE: nothing to remove until it is linked in
#endif
};

}  // namespace kestrand
