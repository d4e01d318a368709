// What the commands that change a module share: reading their inputs, and saving once.
#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "IconCodec.h"
#include "ResourceModule.h"

namespace kestrand::restool {

// Saves the module when `changed`; otherwise writes nothing and says so on `out`. Returns 0.
int SaveIfChanged(TResourceModule& module, bool changed, std::ostream& out);

// The images of the .ico file at `path`, viewing `bytes`, which receives the file. Raises
// FormatError naming the file for one that is no icon.
std::vector<IcoImage> ReadIconFile(const std::string& path, std::vector<std::uint8_t>& bytes);

// The level text when it is one of the three accepted; UsageError otherwise.
std::string LevelArgument(const std::string& text);

}  // namespace kestrand::restool
