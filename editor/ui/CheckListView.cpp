#include "CheckListView.h"

#include <commctrl.h>

#include <algorithm>
#include <vector>

#include "Errors.h"
#include "OwnedHandles.h"

namespace kestrand::ui {

namespace {
constexpr UINT_PTR kScrollBarSubclassId = 1;
constexpr UINT kUnticked = INDEXTOSTATEIMAGEMASK(1);
constexpr UINT kTicked = INDEXTOSTATEIMAGEMASK(2);

void InsertColumn(HWND list, int index, const TCheckListView::Column& column) {
    LVCOLUMNA info{};
    info.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM | LVCF_FMT;
    info.fmt = LVCFMT_LEFT;
    info.cx = Scaled(column.width);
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
// The list draws a row's check box at the row's top: in rows taller than the box, it would sit
// above the row's text, which the list centres. The state images are made as high as a row,
// each with the system's own box in its middle.
void CentreCheckBoxes(HWND list, int rowHeight) {
    HIMAGELIST states = reinterpret_cast<HIMAGELIST>(SendMessageA(list, LVM_GETIMAGELIST, LVSIL_STATE, 0));
    int width = 0;
    int height = 0;
    if (states == nullptr || !ImageList_GetIconSize(states, &width, &height) || height >= rowHeight) return;
    const int count = ImageList_GetImageCount(states);
    const WindowDeviceContext screen(list);
    const MemoryDeviceContext memory(CreateCompatibleDC(screen.Get()));
    const BitmapHandle strip(CreateCompatibleBitmap(screen.Get(), width * count, rowHeight));
    // Around the box: transparent where the images have a mask (a colour no box is drawn in marks
    // it), else the list's own background.
    IMAGEINFO first{};
    const bool masked = ImageList_GetImageInfo(states, 0, &first) && first.hbmMask != nullptr;
    constexpr COLORREF kTransparent = RGB(255, 0, 255);
    const BrushHandle around(CreateSolidBrush(
        masked ? kTransparent : static_cast<COLORREF>(SendMessageA(list, LVM_GETBKCOLOR, 0, 0))));
    if (!memory.Valid() || !strip.Valid() || !around.Valid()) return;
    {
        const SelectedObject into(memory.Get(), strip.Get());
        const RECT all{0, 0, width * count, rowHeight};
        FillRect(memory.Get(), &all, around.Get());
        for (int image = 0; image < count; ++image)
            ImageList_Draw(states, image, memory.Get(), image * width, (rowHeight - height) / 2, ILD_NORMAL);
    }
    ImageList_SetIconSize(states, width, rowHeight);
    if (masked) {
        ImageList_AddMasked(states, strip.Get(), kTransparent);
    } else {
        ImageList_Add(states, strip.Get(), nullptr);
    }
    // The list measures its state images when it is given them.
    SendMessageA(list, LVM_SETIMAGELIST, LVSIL_STATE, reinterpret_cast<LPARAM>(states));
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
    HIMAGELIST rowSizer = ImageList_Create(1, Scaled(rowHeight), ILC_COLOR, 1, 1);
    SendMessageA(Handle(), LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(rowSizer));
    CentreCheckBoxes(Handle(), Scaled(rowHeight));
    SetWindowSubclass(Handle(), &TCheckListView::ScrollBarProc, kScrollBarSubclassId, 0);
    SetWindowPos(Handle(), nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    InsertColumn(Handle(), 0, first);
    InsertColumn(Handle(), 1, second);
    minimumWidths_[0] = Scaled(first.minimumWidth);
    minimumWidths_[1] = Scaled(second.minimumWidth);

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
    if (!SendMessageA(Handle(), LVM_SETITEMCOUNT, count, LVSICF_NOSCROLL))
        throw Error("The list could not take another row.");
    rowCount_ = count;
}

void TCheckListView::InsertedRow(std::size_t row) {
    // An owner-data list keeps its selection by place: every selected place from the new row on
    // moves down by one, the last first so that none is lost.
    std::vector<int> moving;
    for (int at = -1; (at = static_cast<int>(
                           SendMessageA(Handle(), LVM_GETNEXTITEM, static_cast<WPARAM>(at), LVNI_SELECTED))) >= 0;) {
        if (static_cast<std::size_t>(at) >= row) moving.push_back(at);
    }
    const int focused = FocusedRow();
    const int mark = static_cast<int>(SendMessageA(Handle(), LVM_GETSELECTIONMARK, 0, 0));
    SetRowCount(rowCount_ + 1);
    auto setState = [&](int at, UINT state, UINT mask) {
        LVITEMA item{};
        item.state = state;
        item.stateMask = mask;
        SendMessageA(Handle(), LVM_SETITEMSTATE, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&item));
    };
    for (auto at = moving.rbegin(); at != moving.rend(); ++at) {
        setState(*at, 0, LVIS_SELECTED);
        setState(*at + 1, LVIS_SELECTED, LVIS_SELECTED);
    }
    if (focused >= 0 && static_cast<std::size_t>(focused) >= row) setState(focused + 1, LVIS_FOCUSED, LVIS_FOCUSED);
    if (mark >= 0 && static_cast<std::size_t>(mark) >= row) SendMessageA(Handle(), LVM_SETSELECTIONMARK, 0, mark + 1);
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
    case NM_CLICK:
        // The parent sees the click too.
        ToggleRow(CheckBoxRowAt(reinterpret_cast<const NMITEMACTIVATE&>(header).ptAction));
        return false;
    case NM_DBLCLK: {
        // The second click of a double click on a check box is a click on it like the first;
        // only a double click elsewhere goes to the parent, which inverts the focused row.
        const int row = CheckBoxRowAt(reinterpret_cast<const NMITEMACTIVATE&>(header).ptAction);
        if (row < 0) return false;
        ToggleRow(row);
        return true;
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

int TCheckListView::CheckBoxRowAt(POINT point) const {
    // A full-row list reports the check box bit of a hit test for the whole row: the box is
    // found by its place instead, between the row's left edge and its (one pixel) icon.
    LVHITTESTINFO hit{};
    hit.pt = point;
    const auto row = static_cast<int>(SendMessageA(Handle(), LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
    if (row < 0) return -1;
    RECT bounds{LVIR_BOUNDS, 0, 0, 0};
    RECT icon{LVIR_ICON, 0, 0, 0};
    if (!SendMessageA(Handle(), LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(&bounds)) ||
        !SendMessageA(Handle(), LVM_GETITEMRECT, row, reinterpret_cast<LPARAM>(&icon)))
        return -1;
    return point.x >= bounds.left && point.x < icon.left ? row : -1;
}

namespace {

bool HasScrollBar(HWND window) { return (GetWindowLongPtrA(window, GWL_STYLE) & WS_VSCROLL) != 0; }

// A vertical scroll bar with nothing to scroll, in the strip right of the client area.
void PaintIdleScrollBar(HWND window) {
    RECT frame;
    RECT client;
    GetWindowRect(window, &frame);
    GetClientRect(window, &client);
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&client), 2);
    OffsetRect(&client, -frame.left, -frame.top);
    const int arrow = std::min<int>(GetSystemMetrics(SM_CYVSCROLL), (client.bottom - client.top) / 2);
    const RECT strip{client.right, client.top, client.right + GetSystemMetrics(SM_CXVSCROLL), client.bottom};
    RECT up{strip.left, strip.top, strip.right, strip.top + arrow};
    RECT down{strip.left, strip.bottom - arrow, strip.right, strip.bottom};
    const RECT track{strip.left, up.bottom, strip.right, down.top};
    const WindowDeviceContext context(window, WindowDeviceContext::Area::WholeWindow);
    if (!context.Valid()) return;
    FillRect(context.Get(), &track, GetSysColorBrush(COLOR_SCROLLBAR));
    DrawFrameControl(context.Get(), &up, DFC_SCROLL, DFCS_SCROLLUP | DFCS_INACTIVE);
    DrawFrameControl(context.Get(), &down, DFC_SCROLL, DFCS_SCROLLDOWN | DFCS_INACTIVE);
}

}  // namespace

LRESULT CALLBACK TCheckListView::ScrollBarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                               DWORD_PTR) {
    // The control drops its vertical bar while every row fits; the bar's strip stays reserved
    // and shows an idle bar, so the columns keep their widths and no gap opens beside them.
    switch (message) {
    case WM_NCCALCSIZE: {
        const LRESULT result = DefSubclassProc(window, message, wParam, lParam);
        if (!HasScrollBar(window)) {
            RECT& client = wParam != FALSE ? reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)->rgrc[0]
                                           : *reinterpret_cast<RECT*>(lParam);
            client.right = std::max(client.left, client.right - GetSystemMetrics(SM_CXVSCROLL));
        }
        return result;
    }
    case WM_NCPAINT: {
        const LRESULT result = DefSubclassProc(window, message, wParam, lParam);
        if (!HasScrollBar(window)) PaintIdleScrollBar(window);
        return result;
    }
    case WM_NCDESTROY: RemoveWindowSubclass(window, &TCheckListView::ScrollBarProc, kScrollBarSubclassId); break;
    default: break;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

// The control keeps no ticks of an owner-data list: the space key and a click on a check box
// come here.
void TCheckListView::ToggleRow(int row) {
    if (row < 0 || static_cast<std::size_t>(row) >= rowCount_) return;
    rows_->Toggle(static_cast<std::size_t>(row));
}

}  // namespace kestrand::ui
