// The view's list: filling it from the folder's listing, its order, its
// columns and its four modes.
#include "library_view.h"

#include "library_folder.h"
#include "view_state.h"

#include <algorithm>

namespace zwshell {
namespace {

// Fills the list view and controls its order, columns and mode. FillList reads the folder's ids
// into an array, sorts them and inserts them in that order, each id becoming the lParam of its
// item. SortByColumn later reorders the items in place with the same comparison, which the folder
// makes by sortKey_. InsertColumns stores the key of each column in columnKeys_, where
// SortByColumn looks it up, so it has to run before a sort by column.
constexpr SHCONTF kListNoFolders = SHCONTF_NONFOLDERS | SHCONTF_INCLUDEHIDDEN;
constexpr SHCONTF kListAll = SHCONTF_FOLDERS | SHCONTF_NONFOLDERS | SHCONTF_INCLUDEHIDDEN;
constexpr int kFallbackHeading = 16;
constexpr int kFallbackWidth = 40;
// A column's sort command is kCmdSortFirst plus its index, so the range of commands limits the
// number of columns.
constexpr int kMaxColumns = kCmdSortLast - kCmdSortFirst + 1;
constexpr int kArrangeColumn = 6; // "Auto Arrange": the folder's key 6

// Enumerator, id array and ids that are not in the list view yet, freed
// whatever happens; the list view is drawn again once, when the fill is done.
struct FillResources {
    LibraryView& view;
    HWND listView;
    IEnumIDList* list = nullptr;
    PtrArray* ids = nullptr;
    int32_t inserted = 0; // ids before this one belong to the list view
    FillResources(LibraryView& owner, HWND control) : view(owner), listView(control)
    {
        SendMessageW(listView, WM_SETREDRAW, FALSE, 0);
    }
    FillResources(const FillResources&) = delete;
    FillResources& operator=(const FillResources&) = delete;
    ~FillResources()
    {
        SendMessageW(listView, WM_SETREDRAW, TRUE, 0);
        InvalidateRect(listView, nullptr, TRUE);
        if (ids) {
            // Ids already handed over are skipped. With 5 ids and inserted at 2, ids 2, 3 and 4
            // are freed here.
            for (int32_t i = inserted; i < ids->count; ++i)
                view.FreeItemId(reinterpret_cast<LPARAM>(ids->items[i]));
            PtrArrayDestroy(ids);
        }
        if (list)
            list->Release();
    }
};

// The view modes and the list view's type style of each view-mode command.
struct Mode {
    UINT command;
    UINT mode;
    DWORD style;
};
constexpr Mode kModes[] = {
    {kCmdLargeIcons, FVM_ICON, LVS_ICON},
    {kCmdSmallIcons, FVM_SMALLICON, LVS_SMALLICON},
    {kCmdList, FVM_LIST, LVS_LIST},
    {kCmdDetails, FVM_DETAILS, LVS_REPORT},
};

} // namespace

int32_t LibraryView::CompareItems(void* a, void* b, void* context)
{
    auto view = static_cast<LibraryView*>(context);
    HRESULT hr = view->folder_->CompareIDs(view->sortKey_, static_cast<LPCITEMIDLIST>(a), static_cast<LPCITEMIDLIST>(b));
    // The order is in the low 16 bits of the result and has to be read as signed: 0xFFFF becomes
    // -1, so a goes before b.
    return static_cast<short>(HRESULT_CODE(hr));
}

// LVM_SORTITEMS passes the lParam values of two items, which are their ids, and not their indexes.
int CALLBACK LibraryView::CompareListItems(LPARAM a, LPARAM b, LPARAM context)
{
    return CompareItems(reinterpret_cast<void*>(a), reinterpret_cast<void*>(b), reinterpret_cast<void*>(context));
}

bool LibraryView::InsertItem(LPITEMIDLIST id, int32_t ordinal)
{
    LVITEMW item = {};
    item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM | LVIF_NORECOMPUTE;
    // At the end, also in a list longer than the usual append index.
    item.iItem = std::max(kAppend, ordinal);
    // Text and image are not stored; the list view asks its parent for them when it needs them.
    item.pszText = LPSTR_TEXTCALLBACKW;
    item.iImage = I_IMAGECALLBACK;
    item.lParam = reinterpret_cast<LPARAM>(id);
    return SendMessageW(window_.listView, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)) >= 0;
}

// Empties the list first, so a failure afterwards leaves it empty. Without an owner window the
// enumeration has no window for prompts.
HRESULT LibraryView::FillList(bool withOwner)
{
    FillResources fill(*this, window_.listView);
    SendMessageW(window_.listView, LVM_DELETEALLITEMS, 0, 0);
    ReleaseSelectionMenu();
    SHCONTF flags = (folderFlags_ & FWF_NOSUBFOLDERS) ? kListNoFolders : kListAll;
    HRESULT hr = folder_->EnumObjects(withOwner ? parentWindow_ : nullptr, flags, &fill.list);
    // S_FALSE means that there is nothing to list, which is a success with an empty list.
    if (hr == S_FALSE)
        return S_OK;
    if (hr != S_OK)
        return hr;
    if (!fill.list)
        return E_UNEXPECTED;
    fill.ids = PtrArrayCreate(16);
    if (!fill.ids)
        return E_OUTOFMEMORY;
    for (;;) {
        LPITEMIDLIST id = nullptr;
        ULONG fetched = 0;
        if (fill.list->Next(1, &id, &fetched) != S_OK || fetched != 1)
            break;
        // An id that the array could not take has no other owner, so it is freed at once and the
        // listing goes on.
        if (PtrArrayInsert(fill.ids, kAppend, id) < 0)
            FreeItemId(reinterpret_cast<LPARAM>(id));
    }
    // InsertItem appends, so the order has to be settled before the first insertion.
    PtrArraySort(fill.ids, CompareItems, this);
    for (; fill.inserted < fill.ids->count; ++fill.inserted) {
        auto id = static_cast<LPITEMIDLIST>(fill.ids->items[fill.inserted]);
        // A refused id is freed here, and the counter still moves past it, so the destructor does
        // not free it a second time.
        if (!InsertItem(id, fill.inserted))
            FreeItemId(reinterpret_cast<LPARAM>(id));
    }
    return S_OK;
}

void LibraryView::SortByColumn(int column)
{
    // Choosing the current column again reverses its direction: 0 becomes 1, then 0 again. Another
    // column is first shown in the direction it had last.
    if (column >= 0 && column <= 4 && sortKey_ == column)
        folder_->descending[column] = folder_->descending[column] == 1 ? 0 : 1;
    sortKey_ = column == kArrangeColumn ? kDefaultSortKey
                                        : int32_t(reinterpret_cast<intptr_t>(PtrArrayGet(columnKeys_, column)));
    SendMessageW(window_.listView, LVM_SORTITEMS, reinterpret_cast<WPARAM>(this),
                 reinterpret_cast<LPARAM>(CompareListItems));
}

// The width of "0" in the list's own font, which has to be selected because a new device context
// starts with the system font. Returns 0 without a device context.
int LibraryView::CharWidth() const
{
    HDC dc = GetDC(window_.listView);
    if (!dc)
        return 0;
    auto font = reinterpret_cast<HFONT>(SendMessageW(window_.listView, WM_GETFONT, 0, 0));
    HGDIOBJ old = font ? SelectObject(dc, font) : nullptr;
    SIZE size = {};
    GetTextExtentPoint32W(dc, L"0", 1, &size);
    if (old)
        SelectObject(dc, old);
    ReleaseDC(window_.listView, dc);
    return size.cx;
}

void LibraryView::InsertColumns()
{
    if (columnKeys_ && columnKeys_->count) { // a window made again after one was destroyed
        // The keys are found by column index; new ones appended behind those of the earlier window
        // would leave the old keys in use.
        PtrArrayDestroy(columnKeys_);
        columnKeys_ = PtrArrayCreate(4);
    }
    int w = CharWidth();
    for (int i = 0; i < kMaxColumns; ++i) {
        ColumnDetails details = {};
        wchar_t heading[kColumnTextUnits] = L"";
        bool fallback = false;
        if (columns_ && columns_->Message(kColumnDetailsMessage, i, &details) == S_OK) {
            TakeColumnText(details, heading, kColumnTextUnits);
        } else if (i == 0) { // no column provider: one column "Name"
            LoadResourceText(kFallbackHeading, heading);
            details = {nullptr, LVCFMT_LEFT, kFallbackWidth, 0, {}};
            fallback = true;
        } else {
            break;
        }
        LVCOLUMNW column = {};
        column.mask = LVCF_FMT | LVCF_WIDTH | LVCF_TEXT | LVCF_SUBITEM;
        column.fmt = details.format;
        // Widths come in characters: 40 characters at 7 pixels each give 280 pixels.
        column.cx = details.width * w;
        column.pszText = heading;
        column.iSubItem = i;
        SendMessageW(window_.listView, LVM_INSERTCOLUMNW, WPARAM(i), reinterpret_cast<LPARAM>(&column));
        if (columnKeys_)
            PtrArrayInsert(columnKeys_, kAppend, reinterpret_cast<void*>(intptr_t(details.columnId)));
        if (fallback)
            break;
    }
}

void LibraryView::SetViewMode(UINT command)
{
    for (const Mode& m : kModes)
        if (m.command == command) {
            viewMode_ = m.mode;
            LONG style = GetWindowLongW(window_.listView, GWL_STYLE);
            // The old type has to be cleared first because the styles are values, not separate
            // bits: LVS_REPORT (1) added to LVS_LIST (3) would still be 3.
            SetWindowLongW(window_.listView, GWL_STYLE, LONG((DWORD(style) & ~DWORD(LVS_TYPEMASK)) | m.style));
        }
}

// The reverse lookup in the same table; a mode that is not in it counts as large icons.
UINT LibraryView::ViewModeCommand() const
{
    for (const Mode& m : kModes)
        if (m.mode == viewMode_)
            return m.command;
    return kCmdLargeIcons;
}

} // namespace zwshell
