// A two-column report list with a check box per row and a titled header: rows kept sorted by
// column 0 (ascending, case of A to Z ignored), several rows selectable, grid lines, rows of a
// fixed height, selection hidden while the list lacks the focus. The parent passes on WM_NOTIFY.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "Control.h"

namespace kestrand::ui {

class TCheckListView : public TControl {
public:
    struct Column {
        std::string title;
        int width;
        int minimumWidth;
    };

    void Create(HWND parent, int id, RECT place, HFONT font, const Column& first, const Column& second, int rowHeight);

    int ColumnWidth(int column) const;
    void SetColumnWidth(int column, int width);
    int Width() const;

    std::size_t RowCount() const;
    std::string RowText(std::size_t row, int column) const;
    bool RowTicked(std::size_t row) const;
    void SetRowTicked(std::size_t row, bool ticked);
    // Adds a row with its check box shown, in its sorted place (at the end while updating).
    void AppendRow(const std::string& column0, const std::string& column1, bool ticked);
    void Clear();

    // Suspends drawing and sorting for a bulk insert; EndUpdate sorts once and draws again.
    void BeginUpdate();
    void EndUpdate();
    bool Updating() const noexcept { return updating_; }

    std::size_t SelectedCount() const;
    // The row with the focus rectangle, or -1.
    int FocusedRow() const;
    // Deselects every row and leaves the list without a focused row.
    void ClearSelection();

    // Keeps a column from being dragged narrower than its minimum; the parent calls it for
    // the header's notifications. True when the notification was handled.
    bool HandleHeaderNotify(const NMHDR& header) const;

private:
    struct Row {
        std::string column0;
        std::string column1;
    };
    std::size_t RowIndex(std::size_t row) const;
    static int CALLBACK CompareRows(LPARAM first, LPARAM second, LPARAM list);

    std::vector<Row> rows_;  // by item parameter; the view holds their display order
    int minimumWidths_[2] = {0, 0};
    bool updating_ = false;
};

}  // namespace kestrand::ui
