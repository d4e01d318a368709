#include "CheckListView.h"

#include <commctrl.h>

#include "Errors.h"
#include "TextRules.h"

namespace kestrand::ui {

namespace {
constexpr UINT kUnticked = INDEXTOSTATEIMAGEMASK(1);
constexpr UINT kTicked = INDEXTOSTATEIMAGEMASK(2);

void InsertColumn(HWND list, int index, const TCheckListView::Column& column) {
    LVCOLUMNA info{};
    info.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM | LVCF_FMT;
    info.fmt = LVCFMT_LEFT;
    info.cx = column.width;
    info.pszText = const_cast<char*>(column.title.c_str());
    info.iSubItem = index;
    if (SendMessageA(list, LVM_INSERTCOLUMNA, index, reinterpret_cast<LPARAM>(&info)) < 0)
        throw Error("The list could not take its column \"" + column.title + "\".");
}
}  // namespace

void TCheckListView::Create(HWND parent, int id, RECT place, HFONT font, const Column& first, const Column& second,
                            int rowHeight) {
    TControl::Create(parent, WC_LISTVIEWA, "", LVS_REPORT | WS_TABSTOP | WS_VSCROLL, 0, place, id);
    SetFont(font);
    SendMessageA(Handle(), LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
                 LVS_EX_CHECKBOXES | LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    // A one pixel wide image list of the row height sets the height of every row.
    HIMAGELIST rowSizer = ImageList_Create(1, rowHeight, ILC_COLOR, 1, 1);
    SendMessageA(Handle(), LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(rowSizer));
    InsertColumn(Handle(), 0, first);
    InsertColumn(Handle(), 1, second);
    minimumWidths_[0] = first.minimumWidth;
    minimumWidths_[1] = second.minimumWidth;

    HWND header = reinterpret_cast<HWND>(SendMessageA(Handle(), LVM_GETHEADER, 0, 0));
    HDITEMA sortMark{};
    sortMark.mask = HDI_FORMAT;
    SendMessageA(header, HDM_GETITEMA, 0, reinterpret_cast<LPARAM>(&sortMark));
    sortMark.fmt |= HDF_SORTUP;
    SendMessageA(header, HDM_SETITEMA, 0, reinterpret_cast<LPARAM>(&sortMark));
}

int TCheckListView::ColumnWidth(int column) const {
    return static_cast<int>(SendMessageA(Handle(), LVM_GETCOLUMNWIDTH, column, 0));
}

void TCheckListView::SetColumnWidth(int column, int width) {
    SendMessageA(Handle(), LVM_SETCOLUMNWIDTH, column, MAKELPARAM(width, 0));
}

int TCheckListView::Width() const {
    RECT frame;
    GetWindowRect(Handle(), &frame);
    return frame.right - frame.left;
}

std::size_t TCheckListView::RowCount() const {
    return static_cast<std::size_t>(SendMessageA(Handle(), LVM_GETITEMCOUNT, 0, 0));
}

std::size_t TCheckListView::RowIndex(std::size_t row) const {
    LVITEMA item{};
    item.mask = LVIF_PARAM;
    item.iItem = static_cast<int>(row);
    if (!SendMessageA(Handle(), LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item))) throw Error("No such row in the list.");
    return static_cast<std::size_t>(item.lParam);
}

std::string TCheckListView::RowText(std::size_t row, int column) const {
    const Row& texts = rows_.at(RowIndex(row));
    return column == 0 ? texts.column0 : texts.column1;
}

bool TCheckListView::RowTicked(std::size_t row) const {
    const auto state = SendMessageA(Handle(), LVM_GETITEMSTATE, row, LVIS_STATEIMAGEMASK);
    return (static_cast<UINT>(state) & LVIS_STATEIMAGEMASK) == kTicked;
}

void TCheckListView::SetRowTicked(std::size_t row, bool ticked) {
    LVITEMA item{};
    item.stateMask = LVIS_STATEIMAGEMASK;
    item.state = ticked ? kTicked : kUnticked;
    SendMessageA(Handle(), LVM_SETITEMSTATE, row, reinterpret_cast<LPARAM>(&item));
}

void TCheckListView::AppendRow(const std::string& column0, const std::string& column1, bool ticked) {
    // After every row that sorts equal or lower.
    std::size_t place = RowCount();
    if (!updating_) {
        std::size_t low = 0;
        std::size_t high = place;
        while (low < high) {
            const std::size_t middle = low + (high - low) / 2;
            if (editor::CompareExtensions(column0, rows_[RowIndex(middle)].column0) < 0) {
                high = middle;
            } else {
                low = middle + 1;
            }
        }
        place = low;
    }
    rows_.push_back({column0, column1});
    LVITEMA item{};
    item.mask = LVIF_TEXT | LVIF_PARAM | LVIF_STATE;
    item.iItem = static_cast<int>(place);
    item.pszText = const_cast<char*>(column0.c_str());
    item.lParam = static_cast<LPARAM>(rows_.size() - 1);
    item.stateMask = LVIS_STATEIMAGEMASK;
    item.state = ticked ? kTicked : kUnticked;
    const auto index = SendMessageA(Handle(), LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
    if (index < 0) {
        rows_.pop_back();
        throw Error("The list could not take another row.");
    }
    LVITEMA second{};
    second.iSubItem = 1;
    second.pszText = const_cast<char*>(column1.c_str());
    SendMessageA(Handle(), LVM_SETITEMTEXTA, index, reinterpret_cast<LPARAM>(&second));
    // The state set on insertion is not always kept for check boxes: set it again.
    SetRowTicked(static_cast<std::size_t>(index), ticked);
}

void TCheckListView::Clear() {
    SendMessageA(Handle(), LVM_DELETEALLITEMS, 0, 0);
    rows_.clear();
}

void TCheckListView::BeginUpdate() {
    updating_ = true;
    SendMessageA(Handle(), WM_SETREDRAW, FALSE, 0);
}

void TCheckListView::EndUpdate() {
    if (!updating_) return;
    updating_ = false;
    SendMessageA(Handle(), LVM_SORTITEMS, reinterpret_cast<WPARAM>(this), reinterpret_cast<LPARAM>(&CompareRows));
    SendMessageA(Handle(), WM_SETREDRAW, TRUE, 0);
    InvalidateRect(Handle(), nullptr, TRUE);
}

int CALLBACK TCheckListView::CompareRows(LPARAM first, LPARAM second, LPARAM list) {
    const auto& rows = reinterpret_cast<const TCheckListView*>(list)->rows_;
    return editor::CompareExtensions(rows[static_cast<std::size_t>(first)].column0,
                                     rows[static_cast<std::size_t>(second)].column0);
}

std::size_t TCheckListView::SelectedCount() const {
    return static_cast<std::size_t>(SendMessageA(Handle(), LVM_GETSELECTEDCOUNT, 0, 0));
}

int TCheckListView::FocusedRow() const {
    return static_cast<int>(SendMessageA(Handle(), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_FOCUSED));
}

void TCheckListView::ClearSelection() {
    LVITEMA item{};
    item.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    item.state = 0;
    SendMessageA(Handle(), LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&item));
}

bool TCheckListView::HandleHeaderNotify(const NMHDR& header) const {
    if (header.code != HDN_ITEMCHANGINGA && header.code != HDN_ITEMCHANGINGW) return false;
    const auto& change = reinterpret_cast<const NMHEADERA&>(header);
    if (change.pitem == nullptr || (change.pitem->mask & HDI_WIDTH) == 0) return false;
    if (change.iItem < 0 || change.iItem > 1) return false;
    if (change.pitem->cxy < minimumWidths_[change.iItem]) change.pitem->cxy = minimumWidths_[change.iItem];
    return true;
}

}  // namespace kestrand::ui
