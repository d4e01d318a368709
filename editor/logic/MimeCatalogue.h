// The catalogue file "mime.ini": one MIME type per line followed by its extensions, separated
// by blanks; lines starting with "//" are comments.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "MimeRows.h"

namespace kestrand::editor {

using declaration::MimeRows;

// "" for "", the path itself when it ends in a backslash, otherwise the path and a backslash.
std::string AddSlash(std::string_view path);

struct CatalogueRow {
    std::string column0;  // the extension with the separators that follow it in the line
    std::string column1;  // a blank and the MIME type
    bool operator==(const CatalogueRow&) const = default;
};

// Splits the file's text into lines at CR, LF or CR LF. Empty lines count, a last line without
// a line end counts, and a NUL character ends the text.
std::vector<std::string> CatalogueLines(std::string_view text);

// The rows one line gives (none for a comment, an empty line or a line without a blank).
std::vector<CatalogueRow> CatalogueRows(std::string_view line);

// Appends every line's rows, unticked, to the list; `onLine` runs once per line before it is read.
template <typename OnLine>
void AppendCatalogue(const std::vector<std::string>& lines, MimeRows& rows, OnLine onLine) {
    for (const auto& line : lines) {
        onLine();
        for (auto& row : CatalogueRows(line)) rows.AppendRow(row.column0, row.column1, false);
    }
}

}  // namespace kestrand::editor
