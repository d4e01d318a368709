// What the editor's logic needs of the two-column check-box list: rows in list order, each with
// an extension (column 0), a MIME type (column 1) and a tick. The window's list view and the
// tests' plain list both offer it.
#pragma once

#include <cstddef>
#include <string>

namespace kestrand::editor {

class MimeRows {
public:
    virtual ~MimeRows() = default;
    virtual std::size_t RowCount() const = 0;
    // Column 0 or 1 of a row, untrimmed, as shown.
    virtual std::string RowText(std::size_t row, int column) const = 0;
    virtual bool RowTicked(std::size_t row) const = 0;
    virtual void SetRowTicked(std::size_t row, bool ticked) = 0;
    // Adds a row with its check box shown; the list puts it into its sorted place.
    virtual void AppendRow(const std::string& column0, const std::string& column1, bool ticked) = 0;
};

}  // namespace kestrand::editor
