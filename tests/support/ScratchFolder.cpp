#include "ScratchFolder.h"

#include <random>
#include <stdexcept>
#include <system_error>

namespace kestrand::test {

ScratchFolder::ScratchFolder(const std::string& tag) {
    std::random_device random;
    const auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0;; ++attempt) {
        path_ = base / ("kestrand-" + tag + "-" + std::to_string(random()));
        if (std::filesystem::create_directory(path_)) break;
        if (attempt > 100) throw std::runtime_error("cannot make a scratch folder in " + base.string());
    }
}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;
    // A test may have taken the write right away to see a write fail.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace kestrand::test
