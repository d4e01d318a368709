// A read-only mapping of a file that another program may shorten while it is read. A page of the
// mapping that lies wholly past the file's new end raises SIGBUS when touched, which ends the
// program. While a guard lives, such a page (and the rest of the mapping after it) reads as zeros
// instead and the guard records the loss, so that the reader refuses the file once it has read.
// Windows lets nobody shorten a mapped file: there is nothing to guard.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace kestrand {

// How many times a guarded mapping has lost pages since the program started: a command that saw
// the count move read zeros somewhere, even where the mapping is gone by the time it learns of it.
#ifdef _WIN32
inline std::uint64_t MappingLossCount() noexcept { return 0; }
#else
std::uint64_t MappingLossCount() noexcept;
#endif

#ifndef _WIN32

class MappingGuard {
public:
    // Guards `mapping` (of the file `path`) until destroyed; destroy it before unmapping. Raises
    // Error when too many mappings are guarded at once.
    MappingGuard(std::span<const std::uint8_t> mapping, std::string path);
    ~MappingGuard();
    MappingGuard(const MappingGuard&) = delete;
    MappingGuard& operator=(const MappingGuard&) = delete;

    // True once a page past the file's end was touched and read as zeros.
    bool Lost() const noexcept;

private:
    std::size_t slot_;
    std::string path_;
};

// Raises Error when a guarded mapping that is still alive has lost pages: what was read from it
// may be zeros, so no file is put in place while that holds (`writing` is the file being written).
void RequireNoMappingLost(const std::string& writing);

#endif

}  // namespace kestrand
