#include "AtomicFileWrite.h"

#include "Errors.h"
#include "FileReplacement.h"

namespace kestrand {

void WriteFileAtomically(const std::string& path, std::span<const std::uint8_t> bytes) {
    try {
        FileReplacement replacement(path, FileReplacement::IfMissing::Create);
        replacement.Write(bytes);
        replacement.Commit(nullptr, {});
    } catch (const SystemError& error) {
        // The user named the output: every failure says that it was not written, never the
        // temporary file or the folder.
        throw SystemError(error.Code(), "Cannot write " + path);
    }
}

}  // namespace kestrand
