// Text rules of the declared pairs and of the list that shows them: trimming, case and order.
#pragma once

#include <string>
#include <string_view>

namespace kestrand::declaration {

// Removes every character of code 32 or lower from both ends.
std::string Trim(std::string_view text);

// Equal texts when the letters A to Z are compared without their case; every other byte must match.
bool SameTextAZ(std::string_view a, std::string_view b);

// Order of the list's column 0: ascending, ignoring the case of A to Z; <0, 0 or >0.
int CompareExtensions(std::string_view a, std::string_view b);

}  // namespace kestrand::declaration
