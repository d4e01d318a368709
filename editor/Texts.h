// The program's own texts, loaded from its string table when needed.
#pragma once

#include <string>

namespace kestrand::editor {

std::string Text(unsigned id);

}  // namespace kestrand::editor
