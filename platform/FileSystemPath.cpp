// Paths for std::filesystem, a unit of its own: a program that uses none of it links none of it.
#include "TextConvert.h"

namespace kestrand {

#ifdef _WIN32

std::filesystem::path FileSystemPath(const std::string& path) { return std::filesystem::path(SystemText(path)); }

std::string NarrowPath(const std::filesystem::path& path) { return NarrowFromSystem(path.native()); }

#else

std::filesystem::path FileSystemPath(const std::string& path) { return std::filesystem::path(path); }

std::string NarrowPath(const std::filesystem::path& path) { return path.native(); }

#endif

}  // namespace kestrand
