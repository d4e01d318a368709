// Reading a whole file into memory: the one way every layer does it; and whether a file is there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#ifdef _WIN32
#include "FileIdentity.h"
#else
#include <sys/stat.h>
#endif

namespace kestrand {

// The largest file read whole (2 GiB - 1): every file read so (a resource file, an imported
// text, a catalogue) is far smaller, and a single read call on Windows takes no more.
constexpr std::size_t kMaxWholeFileSize = 0x7FFFFFFF;

// The file's bytes, opened for reading while others may read but not write it. Raises
// SystemError naming the file when it cannot be opened or read (a folder included), and Error for
// a file larger than kMaxWholeFileSize, for a file that shrinks while it is read, and for a path
// that names no regular file (a pipe would hold the reader up until something writes into it,
// a device such as /dev/zero never ends): those are refused before anything is read.
std::vector<std::uint8_t> ReadWholeFile(const std::string& path);
#ifdef _WIN32
// The same, with the identity of the file the bytes were read from (one opening of the path).
std::vector<std::uint8_t> ReadWholeFile(const std::string& path, FileIdentity& identity);
#endif

// Raises Error: another program has shortened the file `path` while it was read.
[[noreturn]] void RaiseShortenedWhileRead(const std::string& path);

#ifndef _WIN32
// Raises unless `info` (of `path`) describes a regular file: SystemError for a folder (it opens,
// but reading it fails), Error naming what it is for anything else.
void RefuseNonRegularFile(const struct stat& info, const std::string& path);
#endif

// True for the path of an existing file; a folder and an empty text never name one.
bool NamesExistingFile(const std::string& path);

}  // namespace kestrand
