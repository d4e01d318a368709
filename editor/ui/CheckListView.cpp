#include "CheckListView.h"

#include <commctrl.h>

#include <algorithm>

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

std::string Narrow(const wchar_t* text) {
    const int size = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) return {};
    std::string narrow(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, 0, text, -1, narrow.data(), size, nullptr, nullptr);
    narrow.resize(static_cast<std::size_t>(size) - 1);
    return narrow;
}

// Whether `text` is the start of `row` (partial) or all of it, A to Z without case.
bool Matches(std::string_view row, std::string_view text, bool partial) {
    if (partial) return row.size() >= text.size() && editor::SameTextAZ(row.substr(0, text.size()), text);
    return editor::SameTextAZ(row, text);
}
}  // namespace

void TCheckListView::Create(HWND parent, int id, RECT place, HFONT font, const Column& first, const Column& second,
                            int rowHeight) {
    TControl::Create(parent, WC_LISTVIEWA, "", LVS_REPORT | LVS_OWNERDATA | WS_TABSTOP | WS_VSCROLL, 0, place, id);
    SetFont(font);
    SendMessageA(Handle(), LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
                 LVS_EX_CHECKBOXES | LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    // The ticks are the rows' own: the control asks for the check box images.
    SendMessageA(Handle(), LVM_SETCALLBACKMASK, LVIS_STATEIMAGEMASK, 0);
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

const TCheckListView::Row& TCheckListView::RowAt(std::size_t row) const {
    if (row >= order_.size()) throw Error("No such row in the list.");
    return rows_[order_[row]];
}

TCheckListView::Row& TCheckListView::RowAt(std::size_t row) {
    return const_cast<Row&>(static_cast<const TCheckListView&>(*this).RowAt(row));
}

std::string TCheckListView::RowText(std::size_t row, int column) const {
    const Row& texts = RowAt(row);
    return column == 0 ? texts.column0 : texts.column1;
}

bool TCheckListView::RowTicked(std::size_t row) const { return RowAt(row).ticked; }

void TCheckListView::SetRowTicked(std::size_t row, bool ticked) {
    RowAt(row).ticked = ticked;
    if (!updating_) SendMessageA(Handle(), LVM_REDRAWITEMS, row, row);
}

void TCheckListView::AppendRow(const std::string& column0, const std::string& column1, bool ticked) {
    rows_.push_back({column0, column1, ticked});
    const auto index = static_cast<std::uint32_t>(rows_.size() - 1);
    if (updating_) {
        order_.push_back(index);
        return;
    }
    // After every row that sorts equal or lower.
    auto place = std::upper_bound(order_.begin(), order_.end(), index,
                                  [this](std::uint32_t a, std::uint32_t b) { return SortsBefore(a, b); });
    order_.insert(place, index);
    ShowRowCount();
}

bool TCheckListView::SortsBefore(std::uint32_t a, std::uint32_t b) const {
    return editor::CompareExtensions(rows_[a].column0, rows_[b].column0) < 0;
}

void TCheckListView::Clear() {
    rows_.clear();
    order_.clear();
    ShowRowCount();
}

void TCheckListView::ShowRowCount() {
    if (!SendMessageA(Handle(), LVM_SETITEMCOUNT, order_.size(), 0)) throw Error("The list could not take another row.");
}

void TCheckListView::BeginUpdate() {
    updating_ = true;
    SendMessageA(Handle(), WM_SETREDRAW, FALSE, 0);
}

void TCheckListView::EndUpdate() {
    if (!updating_) return;
    updating_ = false;
    std::stable_sort(order_.begin(), order_.end(),
                     [this](std::uint32_t a, std::uint32_t b) { return SortsBefore(a, b); });
    ShowRowCount();
    SendMessageA(Handle(), WM_SETREDRAW, TRUE, 0);
    InvalidateRect(Handle(), nullptr, TRUE);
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

bool TCheckListView::HandleListNotify(const NMHDR& header, LRESULT& result) {
    if (header.hwndFrom != Handle()) return false;
    result = 0;
    switch (header.code) {
    case LVN_GETDISPINFOA:
        FillDisplayInfo(const_cast<NMLVDISPINFOA&>(reinterpret_cast<const NMLVDISPINFOA&>(header)).item);
        return true;
    case LVN_GETDISPINFOW:
        FillDisplayInfo(const_cast<NMLVDISPINFOW&>(reinterpret_cast<const NMLVDISPINFOW&>(header)).item);
        return true;
    case LVN_KEYDOWN:
        if (reinterpret_cast<const NMLVKEYDOWN&>(header).wVKey == VK_SPACE) ToggleRow(FocusedRow());
        return false;
    case NM_CLICK: {
        // The parent sees the click too.
        LVHITTESTINFO hit{};
        hit.pt = reinterpret_cast<const NMITEMACTIVATE&>(header).ptAction;
        const auto row = SendMessageA(Handle(), LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
        if (row >= 0 && (hit.flags & LVHT_ONITEMSTATEICON) != 0) ToggleRow(static_cast<int>(row));
        return false;
    }
    case LVN_ODFINDITEMA: {
        const auto& find = reinterpret_cast<const NMLVFINDITEMA&>(header);
        const bool byText = (find.lvfi.flags & (LVFI_STRING | LVFI_PARTIAL)) != 0 && find.lvfi.psz != nullptr;
        result = byText ? FindRow(find.iStart, find.lvfi.psz, find.lvfi.flags) : -1;
        return true;
    }
    case LVN_ODFINDITEMW: {  // sent in this form whatever the parent's, with a UTF-16 text
        const auto& find = reinterpret_cast<const NMLVFINDITEMW&>(header);
        const bool byText = (find.lvfi.flags & (LVFI_STRING | LVFI_PARTIAL)) != 0 && find.lvfi.psz != nullptr;
        result = byText ? FindRow(find.iStart, Narrow(find.lvfi.psz), find.lvfi.flags) : -1;
        return true;
    }
    default:
        return false;
    }
}

void TCheckListView::FillDisplayInfo(LVITEMA& item) const {
    if (item.iItem < 0 || static_cast<std::size_t>(item.iItem) >= order_.size()) return;
    const Row& row = rows_[order_[static_cast<std::size_t>(item.iItem)]];
    if ((item.mask & LVIF_TEXT) != 0 && item.pszText != nullptr && item.cchTextMax > 0) {
        const std::string& text = item.iSubItem == 0 ? row.column0 : row.column1;
        lstrcpynA(item.pszText, text.c_str(), item.cchTextMax);
    }
    if ((item.mask & LVIF_STATE) != 0) {
        item.state = (item.state & ~LVIS_STATEIMAGEMASK) | (row.ticked ? kTicked : kUnticked);
    }
}

void TCheckListView::FillDisplayInfo(LVITEMW& item) const {
    if (item.iItem < 0 || static_cast<std::size_t>(item.iItem) >= order_.size()) return;
    const Row& row = rows_[order_[static_cast<std::size_t>(item.iItem)]];
    if ((item.mask & LVIF_TEXT) != 0 && item.pszText != nullptr && item.cchTextMax > 0) {
        const std::string& text = item.iSubItem == 0 ? row.column0 : row.column1;
        const int written = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, item.pszText, item.cchTextMax);
        if (written == 0) item.pszText[item.cchTextMax - 1] = L'\0';
    }
    if ((item.mask & LVIF_STATE) != 0) {
        item.state = (item.state & ~LVIS_STATEIMAGEMASK) | (row.ticked ? kTicked : kUnticked);
    }
}

// The control keeps no ticks of an owner-data list: the space key and a click on a check box
// come here.
void TCheckListView::ToggleRow(int row) {
    if (row < 0 || static_cast<std::size_t>(row) >= order_.size()) return;
    SetRowTicked(static_cast<std::size_t>(row), !RowTicked(static_cast<std::size_t>(row)));
}

// The list's own search (LVM_FINDITEM, typing in the list): from the row `start` on (the control
// passes the row after the one the caller searches after), to the end or, when asked, on from the top.
int TCheckListView::FindRow(int start, const std::string& text, UINT flags) const {
    const int count = static_cast<int>(order_.size());
    if (count == 0) return -1;
    const bool partial = (flags & LVFI_PARTIAL) != 0;
    const int first = start < 0 || start >= count ? 0 : start;
    const int steps = (flags & LVFI_WRAP) != 0 ? count : count - first;
    for (int step = 0; step < steps; ++step) {
        const int row = (first + step) % count;
        if (Matches(rows_[order_[static_cast<std::size_t>(row)]].column0, text, partial)) return row;
    }
    return -1;
}

}  // namespace kestrand::ui
