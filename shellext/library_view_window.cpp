// The view's dialog: its window messages and the list view's notifications.
#include "library_view.h"

#include "item_id.h"

namespace zwshell {
namespace {

constexpr int kTooltipUnits = 80; // NMTTDISPINFOW::szText

// Holds the view while a message runs code that may show a modal loop, in
// which the browser could release it; not while the view is being destroyed.
class KeepAlive {
public:
    // Whether the view is being destroyed is asked once and the answer kept as view_, so AddRef
    // and Release stay paired even if destruction begins while the message runs.
    explicit KeepAlive(LibraryView* view) : view_(view->Destroying() ? nullptr : view)
    {
        if (view_)
            view_->AddRef();
    }
    ~KeepAlive()
    {
        if (view_)
            view_->Release();
    }
    // A copy would release the same reference a second time.
    KeepAlive(const KeepAlive&) = delete;
    KeepAlive& operator=(const KeepAlive&) = delete;

private:
    LibraryView* view_;
};

} // namespace

void LibraryViewWindow::OnInitDialog()
{
    listView = GetDlgItem(dialog, kListViewControl);
    icons.Init(GetDlgItem(dialog, kKeyListControl), kDefaultIcon);
    // The image lists come from icons, so its Init has to run first.
    SendMessageW(listView, LVM_SETIMAGELIST, LVSIL_NORMAL, reinterpret_cast<LPARAM>(icons.Large()));
    SendMessageW(listView, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(icons.Small()));
    SetWindowLongW(listView, GWL_EXSTYLE, GetWindowLongW(listView, GWL_EXSTYLE) | WS_EX_CLIENTEDGE);
    // Moves and resizes nothing: SWP_FRAMECHANGED makes the window recompute its frame, without
    // which the new edge style would not show.
    SetWindowPos(listView, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    // Kept for WM_DESTROY, which must balance each successful call; S_FALSE, for an already
    // initialized thread, is a success too.
    oleState = OleInitialize(nullptr);
}

// The return value only says whether the message was handled, as for a dialog procedure. A
// notification's own result therefore travels through DWLP_MSGRESULT.
BOOL LibraryViewWindow::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG:
        OnInitDialog();
        return TRUE;
    case WM_SIZE:
        SetWindowPos(listView, nullptr, 0, 0, LOWORD(lParam), HIWORD(lParam), SWP_SHOWWINDOW | SWP_NOZORDER);
        view->FillList(true);
        return TRUE;
    case WM_NOTIFY: {
        // Lives to the end of the case, so the reference is dropped only after the result is
        // stored in the dialog.
        KeepAlive hold(view);
        LRESULT result = OnNotify(reinterpret_cast<NMHDR*>(lParam));
        // Set only when it changes: a fill or an emptying of the list sends one per item.
        if (GetWindowLongPtrW(dialog, DWLP_MSGRESULT) != result)
            SetWindowLongPtrW(dialog, DWLP_MSGRESULT, result);
        return TRUE;
    }
    case WM_CONTEXTMENU: {
        KeepAlive hold(view);
        view->ShowContextMenu(lParam, false);
        return TRUE;
    }
    case WM_COMMAND: {
        KeepAlive hold(view);
        view->OnCommand(nullptr, UINT(wParam), lParam);
        return TRUE;
    }
    case WM_INITMENUPOPUP:
        view->OnInitMenuPopup(reinterpret_cast<HMENU>(wParam), LOWORD(lParam));
        return TRUE;
    case WM_MENUSELECT:
        // The cast keeps the sign: flags of 0xFFFF, sent with a null menu when a menu closes,
        // arrive as -1.
        view->OnMenuSelect(LOWORD(wParam), static_cast<short>(HIWORD(wParam)), reinterpret_cast<HMENU>(lParam));
        return TRUE;
    case kRefreshMessage: {
        KeepAlive hold(view);
        view->Refresh();
        return TRUE;
    }
    case WM_DESTROY:
        // Emptying the list sends LVN_DELETEALLITEMS back through OnNotify, which frees the item
        // ids while the list and the view can still be used.
        SendMessageW(listView, LVM_DELETEALLITEMS, 0, 0);
        view->SetLabelEditing(false);
        if (oleState >= 0)
            OleUninitialize();
        // A failure code, so that another WM_DESTROY would not uninitialize OLE twice.
        oleState = E_UNEXPECTED;
        return TRUE;
    default:
        return FALSE;
    }
}

LRESULT LibraryViewWindow::OnNotify(NMHDR* header)
{
    if (!header)
        return 0;
    switch (header->code) {
    case LVN_GETDISPINFOW:
        OnDisplayInfo(reinterpret_cast<NMLVDISPINFOW*>(header));
        return TRUE;
    case LVN_BEGINLABELEDITW:
        view->SetLabelEditing(true);
        return 0; // editing allowed
    case LVN_ENDLABELEDITW:
        return OnEndLabelEdit(reinterpret_cast<NMLVDISPINFOW*>(header));
    case LVN_BEGINDRAG:
        view->BeginDrag();
        return 0;
    case LVN_BEGINRDRAG:
        view->BeginRightDrag();
        return 0;
    case LVN_COLUMNCLICK:
        view->SortByColumn(reinterpret_cast<NMLISTVIEW*>(header)->iSubItem);
        return TRUE;
    case LVN_DELETEITEM:
        view->FreeItemId(reinterpret_cast<NMLISTVIEW*>(header)->lParam);
        return TRUE;
    case LVN_DELETEALLITEMS: // every id freed at once: no notification per item follows
        // TRUE has to follow: with FALSE the list would also send LVN_DELETEITEM per item, and
        // each id would be freed twice.
        FreeAllItemIds();
        return TRUE;
    case LVN_ITEMCHANGED: {
        auto change = reinterpret_cast<NMLISTVIEW*>(header);
        // The exclusive or leaves the state bits that changed. From 0 to focused and selected (3)
        // it keeps LVIS_SELECTED (2); a mere focus change (1) does not count, so the selection's
        // menu is kept.
        bool selection = (change->uChanged & LVIF_STATE) && ((change->uOldState ^ change->uNewState) & LVIS_SELECTED);
        bool text = (change->uChanged & LVIF_TEXT) && !(change->uChanged & LVIF_STATE);
        if (selection || text)
            view->ReleaseSelectionMenu();
        return TRUE;
    }
    case NM_DBLCLK:
    case NM_RETURN:
        view->ShowContextMenu(-1, true);
        return TRUE;
    case TTN_GETDISPINFOW: {
        auto tip = reinterpret_cast<NMTTDISPINFOW*>(header);
        view->GetCommandHelp(UINT(tip->hdr.idFrom), tip->szText, kTooltipUnits, true);
        // The text lies in the notification's own buffer, so nothing has to be allocated or
        // outlive this call.
        tip->lpszText = tip->szText;
        return TRUE;
    }
    case TBN_BEGINDRAG:
        view->OnMenuSelect(UINT(reinterpret_cast<NMTOOLBARW*>(header)->iItem), 0, nullptr);
        return TRUE;
    default:
        return 0;
    }
}

// Only reads each item's lParam and frees the id behind it. The items stay in the list with
// dangling ids, so this may run only when the control is about to drop them all.
void LibraryViewWindow::FreeAllItemIds()
{
    int count = int(SendMessageW(listView, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        LVITEMW item = {};
        item.mask = LVIF_PARAM;
        item.iItem = i;
        if (SendMessageW(listView, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)))
            view->FreeItemId(item.lParam);
    }
}

// Column 0 is filled from the item id itself, the name and the icon; other columns are asked of
// the column source. When a lookup fails, the text buffer is left as it came.
void LibraryViewWindow::OnDisplayInfo(NMLVDISPINFOW* info)
{
    LVITEMW& item = info->item;
    auto id = reinterpret_cast<LPCITEMIDLIST>(item.lParam);
    bool wantsText = (item.mask & LVIF_TEXT) && item.pszText && item.cchTextMax > 0;
    if (item.iSubItem == 0) {
        ItemFields fields;
        if (wantsText && ReadItemId(id, fields))
            lstrcpynW(item.pszText, fields.name, item.cchTextMax);
        if (item.mask & LVIF_IMAGE)
            item.iImage = icons.IconIndex(view->Folder(), id);
        // Lets the list store the answer for column 0, so that it need not ask again at each
        // repaint.
        item.mask |= LVIF_DI_SETITEM;
    } else if (wantsText && view->Columns()) {
        ColumnDetails details = {};
        details.item = id;
        if (view->Columns()->Message(kColumnDetailsMessage, item.iSubItem, &details) == S_OK)
            TakeColumnText(details, item.pszText, item.cchTextMax);
    }
}

LRESULT LibraryViewWindow::OnEndLabelEdit(NMLVDISPINFOW* info)
{
    view->SetLabelEditing(false);
    // A null text means that editing was cancelled.
    if (!info->item.pszText)
        return 0;
    SetFocus(dialog);
    // RenameEditedItem answers 0 for success; TRUE then makes the list keep the new label, FALSE
    // brings back the old one.
    return view->RenameEditedItem(info->item.iItem, info->item.pszText) == 0 ? TRUE : FALSE;
}

} // namespace zwshell
