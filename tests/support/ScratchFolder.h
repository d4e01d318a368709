// A folder of its own under the system's temporary folder, for a test's files.
#pragma once

#include <filesystem>
#include <string>

namespace kestrand::test {

// Made new (never one that exists already, so parallel runs cannot share it) and removed with
// everything in it when the object goes, also after a test took away its write right.
class ScratchFolder {
public:
    // The folder is named "kestrand-<tag>-<random number>": a leftover one tells whose it was.
    explicit ScratchFolder(const std::string& tag = "test");
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // Without a final separator.
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace kestrand::test
