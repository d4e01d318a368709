// Reading a whole file into memory: the one way every layer does it; and whether a file is there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#ifdef _WIN32
#include "FileIdentity.h"
#endif

namespace kestrand {

// The largest file read whole (2 GiB - 1): every file read so (a resource file, an imported
// text, a catalogue) is far smaller, and a single read call on Windows takes no more.
constexpr std::size_t kMaxWholeFileSize = 0x7FFFFFFF;

// The file's bytes, opened for reading while others may read but not write it. A file that
// shrinks while it is read gives the bytes it still holds. Raises SystemError naming the file
// when it cannot be opened or read (a folder included), and Error for a file larger than
// kMaxWholeFileSize.
std::vector<std::uint8_t> ReadWholeFile(const std::string& path);
#ifdef _WIN32
// The same, with the identity of the file the bytes were read from (one opening of the path).
std::vector<std::uint8_t> ReadWholeFile(const std::string& path, FileIdentity& identity);
#endif

// True for the path of an existing file; a folder and an empty text never name one.
bool NamesExistingFile(const std::string& path);

}  // namespace kestrand
