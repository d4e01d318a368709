#include "StringList.h"

namespace kestrand {

std::string TStringList::Text() const {
    std::string text;
    for (const auto& line : lines_) {
        text += line.text;
        text += "\r\n";
    }
    return text;
}

void TStringList::SetText(std::string_view text) {
    lines_.clear();
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            Add(std::string(text.substr(start)));
            break;
        }
        Add(std::string(text.substr(start, end - start)));
        start = end + ((text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ? 2 : 1);
    }
}

}  // namespace kestrand
