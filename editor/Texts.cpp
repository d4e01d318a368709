#include "Texts.h"

#include <windows.h>

#include "Errors.h"

namespace kestrand::editor {

std::string Text(unsigned id) {
    char buffer[1024];
    const int copied = LoadStringA(GetModuleHandleA(nullptr), id, buffer, sizeof buffer);
    if (copied <= 0) throw Error("The program's text " + std::to_string(id) + " is missing.");
    return std::string(buffer, static_cast<std::size_t>(copied));
}

}  // namespace kestrand::editor
