// What the commands that change a module share: reading their inputs.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "IconCodec.h"
#include "ResourceModule.h"

namespace kestrand::restool {

// The images of the .ico file at `path`, viewing `bytes`, which receives the file. Raises
// FormatError naming the file for one that is no icon.
std::vector<IcoImage> ReadIconFile(const std::string& path, std::vector<std::uint8_t>& bytes);

// The level text when it is one of the three accepted; UsageError otherwise.
std::string LevelArgument(const std::string& text);

}  // namespace kestrand::restool
