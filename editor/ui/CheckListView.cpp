#include "CheckListView.h"

#include <commctrl.h>

#include "Errors.h"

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

std::string Narrow(const char* text) { return text; }

std::string Narrow(const wchar_t* text) {
    const int size = WideCharToMultiByte(CP_ACP, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) return {};
    std::string narrow(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, 0, text, -1, narrow.data(), size, nullptr, nullptr);
    narrow.resize(static_cast<std::size_t>(size) - 1);
    return narrow;
}

void CopyText(const std::string& text, char* buffer, int capacity) { lstrcpynA(buffer, text.c_str(), capacity); }

void CopyText(const std::string& text, wchar_t* buffer, int capacity) {
    if (MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, buffer, capacity) == 0) buffer[capacity - 1] = L'\0';
}

// The search the control asks for (LVN_ODFINDITEMA or W) as the owner's question.
template <typename FindItem>
int FindRow(const CheckListRows& rows, const FindItem& find) {
    const auto& search = find.lvfi;
    if ((search.flags & (LVFI_STRING | LVFI_PARTIAL)) == 0 || search.psz == nullptr) return -1;
    return rows.Find(find.iStart, Narrow(search.psz), (search.flags & LVFI_PARTIAL) != 0,
                     (search.flags & LVFI_WRAP) != 0);
}
}  // namespace

void TCheckListView::Create(HWND parent, int id, RECT place, HFONT font, const Column& first, const Column& second,
                            int rowHeight, CheckListRows& rows) {
    rows_ = &rows;
    TControl::Create(parent, WC_LISTVIEWA, "", LVS_REPORT | LVS_OWNERDATA | WS_TABSTOP | WS_VSCROLL, 0, place, id);
    SetFont(font);
    SendMessageA(Handle(), LVM_SETEXTENDEDLISTVIEWSTYLE, 0,
                 LVS_EX_CHECKBOXES | LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
    // The ticks are the owner's: the control asks for the check box images.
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

void TCheckListView::SetRowCount(std::size_t count) {
    if (!SendMessageA(Handle(), LVM_SETITEMCOUNT, count, 0)) throw Error("The list could not take another row.");
    rowCount_ = count;
}

void TCheckListView::RedrawRow(std::size_t row) {
    if (!redrawSuspended_) SendMessageA(Handle(), LVM_REDRAWITEMS, row, row);
}

void TCheckListView::SuspendRedraw() {
    redrawSuspended_ = true;
    SendMessageA(Handle(), WM_SETREDRAW, FALSE, 0);
}

void TCheckListView::ResumeRedraw() {
    redrawSuspended_ = false;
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
    case LVN_ODFINDITEMA: result = FindRow(*rows_, reinterpret_cast<const NMLVFINDITEMA&>(header)); return true;
    case LVN_ODFINDITEMW:  // sent in this form whatever the parent's, with a UTF-16 text
        result = FindRow(*rows_, reinterpret_cast<const NMLVFINDITEMW&>(header));
        return true;
    default: return false;
    }
}

template <typename Item>
void TCheckListView::FillDisplayInfo(Item& item) const {
    if (item.iItem < 0 || static_cast<std::size_t>(item.iItem) >= rowCount_) return;
    const auto row = static_cast<std::size_t>(item.iItem);
    if ((item.mask & LVIF_TEXT) != 0 && item.pszText != nullptr && item.cchTextMax > 0)
        CopyText(rows_->Text(row, item.iSubItem == 0 ? 0 : 1), item.pszText, item.cchTextMax);
    if ((item.mask & LVIF_STATE) != 0)
        item.state = (item.state & ~LVIS_STATEIMAGEMASK) | (rows_->Ticked(row) ? kTicked : kUnticked);
}

// The control keeps no ticks of an owner-data list: the space key and a click on a check box
// come here.
void TCheckListView::ToggleRow(int row) {
    if (row < 0 || static_cast<std::size_t>(row) >= rowCount_) return;
    rows_->Toggle(static_cast<std::size_t>(row));
}

}  // namespace kestrand::ui
