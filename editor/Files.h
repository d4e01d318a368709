// The editor's few file questions, answered by the system.
#pragma once

#include <string>

#include "WholeFile.h"  // NamesExistingFile

namespace kestrand::editor {

// The folder of this program's executable file, without a final backslash.
std::string ProgramFolder();
// The whole file as bytes of text (ReadWholeFile); a file that cannot be read raises a system error.
std::string ReadTextFile(const std::string& path);

}  // namespace kestrand::editor
