// The catalogue list's rows as the window shows them: kept in the list's order (MimeRows.h; equal
// rows in the order they came), each with its tick. The window's
// list view holds none of them: it asks for each row it draws.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "MimeRows.h"
#include "PlainRows.h"

namespace kestrand::editor {

using declaration::MimeRows;
using declaration::PlainRow;

class SortedMimeRows : public MimeRows {
public:
    std::size_t RowCount() const override { return order_.size(); }
    std::string RowText(std::size_t row, int column) const override { return Text(row, column); }
    // The same text without a copy, for a list that asks for thousands of them.
    const std::string& Text(std::size_t row, int column) const;
    bool RowTicked(std::size_t row) const override { return RowAt(row).ticked; }
    void SetRowTicked(std::size_t row, bool ticked) override { RowAt(row).ticked = ticked; }
    // In its sorted place, after the rows that sort equal; at the end while sorting is held.
    void AppendRow(const std::string& column0, const std::string& column1, bool ticked) override {
        InsertRow(column0, column1, ticked);
    }
    // The same; returns the row's place.
    std::size_t InsertRow(const std::string& column0, const std::string& column1, bool ticked);
    void Clear();

    // A bulk insert sorts once, at its end, instead of finding a place for every row.
    void HoldSorting() noexcept { sortingHeld_ = true; }
    void ResumeSorting();
    bool SortingHeld() const noexcept { return sortingHeld_; }

    // The first row from `start` on (the top when `start` is out of range) whose column 0 is
    // `text`, or begins with it when `partial`, A to Z without case; past the end on from the
    // top when `wrap`. -1 when there is none.
    int FindRow(int start, std::string_view text, bool partial, bool wrap) const;

private:
    const PlainRow& RowAt(std::size_t row) const;
    PlainRow& RowAt(std::size_t row);
    bool SortsBefore(std::uint32_t a, std::uint32_t b) const;

    std::vector<PlainRow> rows_;        // in the order they came
    std::vector<std::uint32_t> order_;  // display order: indexes into rows_
    bool sortingHeld_ = false;
};

}  // namespace kestrand::editor
