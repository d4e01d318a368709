#include "MimeCatalogue.h"

#include "TextRules.h"

namespace kestrand::editor {

using declaration::Trim;

namespace {

// From the first blank to the end, trimmed; empty when there is no blank.
std::string TailFromFirstBlank(std::string_view text) {
    const auto blank = text.find(' ');
    if (blank == std::string_view::npos) return {};
    return Trim(text.substr(blank));
}

}  // namespace

std::vector<std::string> CatalogueLines(std::string_view text) {
    text = text.substr(0, text.find('\0'));
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        const auto end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) {
            lines.emplace_back(text.substr(start));
            break;
        }
        lines.emplace_back(text.substr(start, end - start));
        start = end + 1;
        if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
    }
    return lines;
}

std::vector<CatalogueRow> CatalogueRows(std::string_view line) {
    std::vector<CatalogueRow> rows;
    std::string tail = TailFromFirstBlank(line);
    if (line.starts_with("//")) return rows;
    const std::string column1 = " " + std::string(line.substr(0, line.find(' ')));
    while (!tail.empty()) {
        std::string next = TailFromFirstBlank(tail);
        rows.push_back({tail.substr(0, tail.size() - next.size()), column1});
        tail = std::move(next);
    }
    return rows;
}

std::string AddSlash(std::string_view path) {
    if (path.empty() || path.back() == '\\') return std::string(path);
    return std::string(path) + '\\';
}

}  // namespace kestrand::editor
