// What the declaration's logic needs of the two-column check-box list: rows in list order, each
// with an extension (column 0), a MIME type (column 1) and a tick; and the one order in which
// every such list keeps its rows. The window's list, restool's plain list and the tests' offer it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

#include "TextRules.h"

namespace kestrand::declaration {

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

// The list's order: column 0 ascending, the case of A to Z ignored. Set writes the ticked rows in
// this order, so PlugTuner and restool must never differ in it.
inline bool SortsBefore(std::string_view column0, std::string_view other) {
    return CompareExtensions(column0, other) < 0;
}

// Where a new row goes among rows already in order: after every row that sorts equal to it.
// `column0Of` gives an element's column 0.
template <typename Iterator, typename Column0Of>
Iterator PlaceOfNewRow(Iterator first, Iterator last, std::string_view column0, Column0Of column0Of) {
    return std::upper_bound(first, last, column0,
                            [&](std::string_view text, const auto& row) { return SortsBefore(text, column0Of(row)); });
}

}  // namespace kestrand::declaration
