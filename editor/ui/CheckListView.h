// A two-column report list with a check box per row and a titled header: rows kept sorted by
// column 0 (ascending, case of A to Z ignored; equal rows in the order they came), several rows
// selectable, grid lines, rows of a fixed height, selection hidden while the list lacks the focus.
//
// The rows live here, not in the control: the control asks for what it shows (an owner-data
// list view), so filling it with thousands of rows costs no message per row. Sorting orders an
// index of the rows; the ticks are part of the rows. The parent passes on WM_NOTIFY.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Control.h"

#include <commctrl.h>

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

    std::size_t RowCount() const noexcept { return order_.size(); }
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
    // Answers the control's questions about its rows (texts, ticks, type-ahead search) and
    // toggles a tick on the space key or a click on a check box. True when the notification was
    // the list's; `result` is then the answer for the parent's window procedure.
    bool HandleListNotify(const NMHDR& header, LRESULT& result);

private:
    struct Row {
        std::string column0;
        std::string column1;
        bool ticked = false;
    };
    const Row& RowAt(std::size_t row) const;
    Row& RowAt(std::size_t row);
    void ShowRowCount();
    void FillDisplayInfo(LVITEMA& item) const;
    void FillDisplayInfo(LVITEMW& item) const;
    void ToggleRow(int row);
    int FindRow(int start, const std::string& text, UINT flags) const;
    // The display order: by extension, as the editor compares them.
    bool SortsBefore(std::uint32_t a, std::uint32_t b) const;

    std::vector<Row> rows_;               // in the order they came
    std::vector<std::uint32_t> order_;    // display order: indexes into rows_
    int minimumWidths_[2] = {0, 0};
    bool updating_ = false;
};

}  // namespace kestrand::ui
