// A two-column report list with a check box per row and a titled header: several rows
// selectable, grid lines, rows of a fixed height, selection hidden while the list lacks the focus,
// a sort mark on column 0.
//
// The list holds no rows: it is an owner-data list view that asks its owner for each row's texts
// and tick as it draws them, so thousands of rows cost no message each. The owner keeps the rows
// in their order and tells the list how many there are. The parent passes on WM_NOTIFY.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "Control.h"

#include <commctrl.h>

namespace kestrand::ui {

// What the list asks of the owner of its rows; rows are numbered in display order.
class CheckListRows {
public:
    virtual const std::string& Text(std::size_t row, int column) const = 0;
    virtual bool Ticked(std::size_t row) const = 0;
    // A click on the row's check box or the space key; the owner redraws the row.
    virtual void Toggle(std::size_t row) = 0;
    // Typing in the list: the first row from `start` on whose column 0 is `text` or, when
    // `partial`, begins with it; past the end on from the top when `wrap`; -1 for none.
    virtual int Find(int start, std::string_view text, bool partial, bool wrap) const = 0;

protected:
    ~CheckListRows() = default;
};

class TCheckListView : public TControl {
public:
    // Widths and the row height are of the 96-DPI layout, like a place.
    struct Column {
        std::string title;
        int width;
        int minimumWidth;
    };

    // `rows` answers for the list as long as the window exists.
    void Create(HWND parent, int id, RECT place, HFONT font, const Column& first, const Column& second, int rowHeight,
                CheckListRows& rows);

    int ColumnWidth(int column) const;
    void SetColumnWidth(int column, int width);
    int Width() const;

    void SetRowCount(std::size_t count);
    // A row was inserted at `row`: the count grows by one, and the selection and the focus stay
    // with their rows instead of their places.
    void InsertedRow(std::size_t row);
    // Draws a row anew after its owner changed it; nothing while drawing is suspended.
    void RedrawRow(std::size_t row);
    // For a bulk change: the list draws nothing until ResumeRedraw, which draws it all once.
    void SuspendRedraw();
    void ResumeRedraw();
    bool RedrawSuspended() const noexcept { return redrawSuspended_; }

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
    template <typename Item>
    void FillDisplayInfo(Item& item) const;
    void ToggleRow(int row);
    // The row whose check box holds the point (client pixels), or -1.
    int CheckBoxRowAt(POINT point) const;
    // The vertical scroll bar stays, idle while every row fits.
    static LRESULT CALLBACK ScrollBarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id,
                                          DWORD_PTR data);

    CheckListRows* rows_ = nullptr;
    std::size_t rowCount_ = 0;
    int minimumWidths_[2] = {0, 0};
    bool redrawSuspended_ = false;
};

}  // namespace kestrand::ui
