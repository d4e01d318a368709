// The editor's few file questions, answered by the system.
#pragma once

#include <string>

namespace kestrand::editor {

// True for the path of an existing file; a folder and an empty text never name one.
bool NamesExistingFile(const std::string& path);
// The folder of this program's executable file, without a final backslash.
std::string ProgramFolder();
// The whole file as bytes of text (ReadWholeFile); a file that cannot be read raises a system error.
std::string ReadTextFile(const std::string& path);

}  // namespace kestrand::editor
