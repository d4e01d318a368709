// Texts in restool's plain (tab-separated, one row a line) output. A resource name or a value
// read from a file may hold a line break or a tab; written as they are they would forge rows or
// columns, so every such text goes through PlainField.
#pragma once

#include <string>
#include <string_view>

namespace kestrand::restool {

// The text with backslash, the C0 control characters, DEL and (in UTF-8) the C1 control
// characters escaped: \\, \n, \r, \t, else \xHH for a byte and \u0085 for a C1 character. Any
// other byte stays, so the escaped text never holds a line break or a tab.
std::string PlainField(std::string_view text);

}  // namespace kestrand::restool
