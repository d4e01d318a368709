// A plain list of rows in the window's list order (MimeRows.h). restool's declare command and
// the logic tests use it.
#pragma once

#include <string>
#include <vector>

#include "MimeRows.h"

namespace kestrand::declaration {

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
        const auto place = PlaceOfNewRow(rows.begin(), rows.end(), column0,
                                         [](const PlainRow& row) -> const std::string& { return row.column0; });
        rows.insert(place, {column0, column1, ticked});
    }
};

}  // namespace kestrand::declaration
