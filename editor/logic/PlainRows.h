// A plain list of rows kept sorted like the window's list: a new row goes after the rows whose
// extension sorts equal or lower. The logic tests and restool's declare command use it.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "MimeRows.h"
#include "TextRules.h"

namespace kestrand::editor {

struct PlainRow {
    std::string column0;
    std::string column1;
    bool ticked = false;
    bool operator==(const PlainRow&) const = default;
};

class PlainRows : public MimeRows {
public:
    std::vector<PlainRow> rows;

    std::size_t RowCount() const override { return rows.size(); }
    std::string RowText(std::size_t row, int column) const override {
        return column == 0 ? rows.at(row).column0 : rows.at(row).column1;
    }
    bool RowTicked(std::size_t row) const override { return rows.at(row).ticked; }
    void SetRowTicked(std::size_t row, bool ticked) override { rows.at(row).ticked = ticked; }
    void AppendRow(const std::string& column0, const std::string& column1, bool ticked) override {
        auto place = std::upper_bound(
            rows.begin(), rows.end(), column0,
            [](const std::string& text, const PlainRow& row) { return CompareExtensions(text, row.column0) < 0; });
        rows.insert(place, {column0, column1, ticked});
    }
};

}  // namespace kestrand::editor
