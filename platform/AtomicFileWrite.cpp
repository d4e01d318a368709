#include "AtomicFileWrite.h"

#include "Errors.h"
#include "FileReplacement.h"

namespace kestrand {

void WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes) {
    try {
        // An output is the writer's new file, as it would be were it written anew.
        FileReplacement replacement(path, FileReplacement::IfMissing::Create, OwnerChange::Allow);
        replacement.Write(bytes);
        replacement.Commit(nullptr, {});
    } catch (const SystemError& error) {
        // The user named the output: every failure says that it was not written, never the
        // temporary file or the folder.
        throw SystemError(error.Code(), "Cannot write " + path);
    }
}

}  // namespace kestrand
