// The view's commands by id, the clipboard commands, the rename in place,
// the view's context menu and the operations on the current selection.
#include "library_view.h"

#include "context_menu.h"
#include "entry_operations.h"
#include "library_folder.h"
#include "menu_merge.h"
#include "transfer.h"
#include "transfer_formats.h"

namespace zwshell {
namespace {

// Carries out the view's commands on the list's selection. OnCommand maps each id to a method of
// the view or, for ids from kCmdMenuFirst up, to a verb of the item menu; ShowContextMenu feeds it
// the id chosen in a popup. Whatever needs the selected entries goes through GetSelectedIds, which
// gathers the item ids from the list view for the folder to turn into a menu, a data object or
// attributes. The selection's menu is kept in selectionMenu_ until ReleaseSelectionMenu drops it,
// and every user takes its own reference.
constexpr UINT kAcceleratorBit = 0x10000;
constexpr DWORD kEffectCopy = DROPEFFECT_COPY, kEffectMove = DROPEFFECT_MOVE;

// The verbs that can arrive as plain ids, without the kCmdMenuFirst offset of the item menu;
// OnCommand adds that offset.
bool IsSelectionVerb(UINT command)
{
    return command == kCmdOpen || command == kCmdNew || command == kCmdDelete || command == kCmdRename ||
           command == kCmdTopLevel;
}

// Removes separators at the end, at the start and directly above another one.
void RemoveExtraSeparators(HMENU menu)
{
    // Starts as true so that a separator in the last place goes too. Walking upwards keeps the
    // positions still to be visited valid after a deletion. With separator, A, separator,
    // separator, B, separator, positions 5 and 2 go here and position 0 goes below, which leaves
    // A, separator, B.
    bool drop = true;
    for (int position = GetMenuItemCount(menu) - 1; position >= 1; --position) {
        if (IsMenuSeparator(menu, UINT(position))) {
            if (drop)
                DeleteMenu(menu, UINT(position), MF_BYPOSITION);
            drop = true;
        } else {
            drop = false;
        }
    }
    while (GetMenuItemCount(menu) > 0 && IsMenuSeparator(menu, 0))
        DeleteMenu(menu, 0, MF_BYPOSITION);
}

} // namespace

void LibraryView::OnCommand(IContextMenu* contextMenu, UINT command, LPARAM)
{
    // A reference of its own keeps the menu alive to the end of the command, even if the list is
    // filled again meanwhile and FillList drops selectionMenu_.
    IContextMenu* menu = contextMenu ? contextMenu : selectionMenu_;
    if (menu)
        menu->AddRef();
    // WM_COMMAND has 1 in the high word of wParam for an accelerator key; without that bit the id
    // equals the one from a menu.
    command &= ~kAcceleratorBit;
    if (command == kCmdSelect)
        command = kCmdOpen;
    // A plain verb is moved into the item menu's range, so the switch treats it like a choice from
    // the context menu. GetSelectionContextMenu returns null when nothing is selected; the verb
    // then goes on without a menu and has no effect.
    if (IsSelectionVerb(command)) {
        if (!menu)
            menu = GetSelectionContextMenu();
        command += kCmdMenuFirst;
    }
    switch (command) {
    case kCmdLargeIcons:
    case kCmdSmallIcons:
    case kCmdList:
    case kCmdDetails:
        SetViewMode(command);
        CheckViewButtons();
        break;
    case kCmdCopy:
    // The same command comes as a plain id from the view's own menus and with the offset from an
    // item menu, whose ids start at kCmdMenuFirst.
    case kCmdMenuFirst + kCmdCopy:
        CopyToClipboard(false);
        break;
    case kCmdPaste:
    case kCmdMenuFirst + kCmdPaste:
        if (FolderAllows(SFGAO_DROPTARGET, kOperationPaste))
            PasteFromClipboard();
        break;
    case kCmdCut:
    case kCmdMenuFirst + kCmdCut:
        if (FolderAllows(SFGAO_CANMOVE, kOperationCut))
            CopyToClipboard(true);
        break;
    case kCmdSelectAll:
        SelectAll();
        break;
    case kCmdInvertSelection:
        InvertSelection();
        break;
    // Caught before the range test in the default branch, so that a rename opens the label for
    // editing instead of being invoked on the menu.
    case kCmdMenuFirst + kCmdRename:
        // A selection verb without a selection does nothing.
        if (menu && FolderAllows(SFGAO_CANRENAME, kOperationRename))
            EditLabel();
        break;
    case kCmdAutoArrange:
        // Column 6 stands for the default sort key in SortByColumn and reverses no column's
        // direction.
        SortByColumn(6);
        break;
    default:
        if (command >= kCmdSortFirst && command <= kCmdSortLast)
            SortByColumn(int(command - kCmdSortFirst));
        else if (command >= kCmdMenuFirst && command <= kCmdMenuLast && menu)
            InvokeSelectionCommand(menu, command - kCmdMenuFirst);
        break;
    }
    if (menu)
        menu->Release();
}

// Asks with an empty id list, which means the folder itself. If the call leaves the attributes at
// 0, the operation counts as refused. The error is shown here, so a caller only has to skip its
// work.
bool LibraryView::FolderAllows(SFGAOF attribute, int operation)
{
    SFGAOF attributes = 0;
    folder_->GetAttributesOf(0, nullptr, &attributes);
    if (attributes & attribute)
        return true;
    ShowReadOnlyError(operation);
    return false;
}

void LibraryView::InvokeSelectionCommand(IContextMenu* menu, UINT verb)
{
    CMINVOKECOMMANDINFO info = {};
    info.cbSize = sizeof info;
    info.hwnd = parentWindow_;
    // A verb given by number is the offset from the first id passed to QueryContextMenu, held in
    // the low word of the pointer.
    info.lpVerb = MAKEINTRESOURCEA(verb);
    info.nShow = SW_SHOWNORMAL;
    menu->InvokeCommand(&info);
    // The list is read again whether or not the verb succeeded. This can drop selectionMenu_, so
    // the caller has to hold a reference to the menu.
    Refresh();
}

void LibraryView::SelectAll()
{
    SetFocus(window_.dialog);
    LVITEMW state = {};
    state.stateMask = state.state = LVIS_SELECTED;
    // Index -1 applies the state to all items with one message.
    SendMessageW(window_.listView, LVM_SETITEMSTATE, WPARAM(-1), reinterpret_cast<LPARAM>(&state));
}

void LibraryView::InvertSelection()
{
    SetFocus(window_.dialog);
    HWND list = window_.listView;
    // The walk visits items regardless of their selection, so flipping one doesn't change which
    // comes next.
    for (int i = int(SendMessageW(list, LVM_GETNEXTITEM, WPARAM(-1), LVNI_ALL)); i >= 0;
         i = int(SendMessageW(list, LVM_GETNEXTITEM, WPARAM(i), LVNI_ALL))) {
        LVITEMW state = {};
        state.stateMask = LVIS_SELECTED;
        state.state = SendMessageW(list, LVM_GETITEMSTATE, WPARAM(i), LVIS_SELECTED) ? 0 : LVIS_SELECTED;
        SendMessageW(list, LVM_SETITEMSTATE, WPARAM(i), reinterpret_cast<LPARAM>(&state));
    }
}

void LibraryView::EditLabel()
{
    SetFocus(window_.dialog);
    LRESULT mark = SendMessageW(window_.listView, LVM_GETSELECTIONMARK, 0, 0);
    // The message returns the edit control, or null when no edit began; the flag is set only for
    // an edit that is under way.
    if (SendMessageW(window_.listView, LVM_EDITLABELW, WPARAM(mark), 0))
        labelEditing_ = true;
}

void LibraryView::CopyToClipboard(bool cut)
{
    IDataObject* data = nullptr;
    if (window_.oleState < 0 || FAILED(GetSelectionObject(IID_IDataObject, reinterpret_cast<void**>(&data))) ||
        !data) {
        MessageBeep(0);
        return;
    }
    // Stored before the object is put on the clipboard, so that a reader finds it there from the
    // start. PasteFromClipboard tells a cut from a copy by this value.
    TellEffect(data, TransferFormat::PreferredEffect, cut ? kEffectMove : kEffectCopy, Medium::Kept);
    OleSetClipboard(data);
    // A cut only adds the dimmed look. A copy names both bits in the mask but only LVIS_SELECTED
    // in the state, which clears the dimming that an earlier cut left on these items.
    if (cut)
        MarkSelectedItems(LVIS_CUT, LVIS_CUT);
    else
        MarkSelectedItems(LVIS_SELECTED | LVIS_CUT, LVIS_SELECTED);
    data->Release(); // the clipboard keeps its own reference
}

// The mask names the bits to change and the state gives their new values; a bit in the mask but
// not in the state is cleared.
void LibraryView::MarkSelectedItems(UINT mask, UINT state)
{
    HWND list = window_.listView;
    LVITEMW item = {};
    item.stateMask = mask;
    item.state = state;
    // The walk goes on behind each item, so an item that loses its selection is not missed.
    for (int i = int(SendMessageW(list, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED)); i >= 0;
         i = int(SendMessageW(list, LVM_GETNEXTITEM, WPARAM(i), LVNI_SELECTED)))
        SendMessageW(list, LVM_SETITEMSTATE, WPARAM(i), reinterpret_cast<LPARAM>(&item));
}

void LibraryView::PasteFromClipboard()
{
    if (window_.oleState < 0)
        return;
    IDataObject* data = nullptr;
    if (FAILED(OleGetClipboard(&data)) || !data) {
        MessageBeep(0);
        return;
    }
    DWORD effect = 0;
    // Only an effect of exactly "move" moves the entries. A missing effect, or copy and move
    // together (1 | 2 = 3), pastes a copy.
    bool move = AskEffect(data, TransferFormat::PreferredEffect, &effect) && effect == kEffectMove;
    PasteOrDrop(data, folder_, this, move);
    data->Release();
}

// Returns 0 when the entry was renamed and 1 for each failure, including an index below 0 and an
// item without an id.
int LibraryView::RenameEditedItem(int index, const wchar_t* newName)
{
    LVITEMW item = {};
    item.mask = LVIF_PARAM;
    item.iItem = index;
    if (index < 0 || !SendMessageW(window_.listView, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item)) || !item.lParam)
        return 1;
    // The edited item alone, whatever else is selected.
    LPCITEMIDLIST id = reinterpret_cast<LPCITEMIDLIST>(item.lParam);
    IContextMenu* menu = nullptr;
    if (FAILED(folder_->GetUIObjectOf(parentWindow_, 1, &id, IID_IContextMenu, nullptr,
                                      reinterpret_cast<void**>(&menu))) ||
        !menu)
        return 1;
    // The cast relies on the folder making its item menus as ItemContextMenu; another class behind
    // IID_IContextMenu would break it. A success code other than S_OK counts as not renamed.
    HRESULT hr = static_cast<ItemContextMenu*>(menu)->RenameSelectedEntry(newName);
    menu->Release();
    if (hr != S_OK)
        return 1;
    // Listed anew once the list view has finished with the edit.
    PostMessageW(window_.dialog, kRefreshMessage, 0, 0);
    return 0;
}

// Creates the menu on first use and returns it with a reference for the caller, next to the one
// that selectionMenu_ holds. A kept menu is returned without another look at the selection, so
// ReleaseSelectionMenu has to run when the selection changes.
IContextMenu* LibraryView::GetSelectionContextMenu()
{
    if (!selectionMenu_) {
        IContextMenu* menu = nullptr;
        if (FAILED(GetSelectionObject(IID_IContextMenu, reinterpret_cast<void**>(&menu))) || !menu)
            return nullptr;
        selectionMenu_ = menu;
    }
    selectionMenu_->AddRef();
    return selectionMenu_;
}

void LibraryView::ReleaseSelectionMenu()
{
    if (selectionMenu_)
        selectionMenu_->Release();
    selectionMenu_ = nullptr;
}

// With a capacity of 0 it only counts; otherwise it stores up to that many ids and returns how
// many items it met, which can be more than it stored. The ids are the list view's own pointers,
// not copies.
UINT LibraryView::CollectItems(LPCITEMIDLIST* buffer, UINT capacity, int which)
{
    if (which != kSelected && which != kAllItems)
        return 0;
    HWND list = window_.listView;
    if (capacity == 0)
        return UINT(SendMessageW(list, which == kSelected ? LVM_GETSELECTEDCOUNT : LVM_GETITEMCOUNT, 0, 0));
    UINT flag = which == kSelected ? LVNI_SELECTED : LVNI_ALL;
    int focused = which == kSelected ? int(SendMessageW(list, LVM_GETNEXTITEM, WPARAM(-1), LVNI_FOCUSED)) : -1;
    UINT found = 0;
    for (int i = int(SendMessageW(list, LVM_GETNEXTITEM, WPARAM(-1), flag)); i >= 0;
         i = int(SendMessageW(list, LVM_GETNEXTITEM, WPARAM(i), flag)), ++found) {
        if (found >= capacity)
            continue;
        LVITEMW item = {};
        item.mask = LVIF_PARAM;
        item.iItem = i;
        SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&item));
        buffer[found] = reinterpret_cast<LPCITEMIDLIST>(item.lParam);
        // The first id moves to this slot and the focused one to slot 0. With items 2, 5 and 7
        // selected and 5 focused, the result is 5, 2, 7.
        if (i == focused && found > 0) { // the focused item goes first
            buffer[found] = buffer[0];
            buffer[0] = reinterpret_cast<LPCITEMIDLIST>(item.lParam);
        }
    }
    return found;
}

// Counts, allocates, then fills. The caller frees the array with LocalFree but not the ids in it,
// which stay with the list view.
UINT LibraryView::GetSelectedIds(LPCITEMIDLIST** out, int which)
{
    *out = nullptr;
    UINT count = CollectItems(nullptr, 0, which);
    if (count == 0)
        return 0;
    auto ids = static_cast<LPCITEMIDLIST*>(LocalAlloc(LPTR, sizeof(LPCITEMIDLIST) * count));
    if (!ids)
        return 0;
    UINT found = CollectItems(ids, count, which);
    *out = ids;
    // If the second walk met more items than were counted, only those that fit in the array are
    // reported.
    return found < count ? found : count;
}

HRESULT LibraryView::GetSelectionObject(REFIID iid, void** out)
{
    *out = nullptr;
    LPCITEMIDLIST* ids = nullptr;
    UINT count = GetSelectedIds(&ids, kSelected);
    if (count == 0) {
        // The array can exist even though the count is 0, when the second walk found nothing. For
        // a null pointer LocalFree does nothing.
        LocalFree(ids);
        return E_INVALIDARG;
    }
    HRESULT hr = folder_->GetUIObjectOf(parentWindow_, count, ids, iid, nullptr, out);
    LocalFree(ids);
    return hr;
}

// Without a selection it fails and leaves the caller's value as it was.
HRESULT LibraryView::GetSelectionAttributes(SFGAOF* inOut)
{
    LPCITEMIDLIST* ids = nullptr;
    UINT count = GetSelectedIds(&ids, kSelected);
    if (count == 0) {
        LocalFree(ids);
        return E_INVALIDARG;
    }
    HRESULT hr = folder_->GetAttributesOf(count, ids, inOut);
    LocalFree(ids);
    return hr;
}

HMENU LibraryView::BackgroundMenu()
{
    HMENU popup = CreatePopupMenu();
    if (!popup)
        return nullptr;
    HMENU source = LoadPopupMenuAt(kBackgroundMenu, 0);
    if (!source) {
        DestroyMenu(popup);
        return nullptr;
    }
    MergeMenu(popup, source, 0, 0, 32767, 0);
    DestroyMenu(source);
    // Comes after the merge because the sort items are placed by "Auto Arrange", which the merge
    // brings in; InitViewMenu then sets the checks and grayed states.
    AddSortItems(popup);
    InitViewMenu(popup);
    return popup;
}

void LibraryView::ShowContextMenu(LPARAM point, bool invokeDefault)
{
    HWND list = window_.listView;
    int selected = int(SendMessageW(list, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED));
    POINT at = {};
    // A position of -1 means that the menu was asked for by keyboard. It then opens at the middle
    // of an item's icon, or at the list's top left corner when nothing is selected.
    if (point == LPARAM(-1)) {
        if (selected >= 0) {
            int item = int(SendMessageW(list, LVM_GETNEXTITEM, WPARAM(-1), LVNI_FOCUSED | LVNI_SELECTED));
            RECT icon = {};
            // LVM_GETITEMRECT reads from the left field which part of the item is wanted.
            icon.left = LVIR_ICON;
            SendMessageW(list, LVM_GETITEMRECT, WPARAM(item >= 0 ? item : selected), reinterpret_cast<LPARAM>(&icon));
            at = {(icon.left + icon.right) / 2, (icon.top + icon.bottom) / 2};
        }
        MapWindowPoints(list, HWND_DESKTOP, &at, 1);
    } else {
        at = {LONG(LOWORD(point)), LONG(HIWORD(point))};
    }

    IContextMenu* menu = nullptr;
    HMENU popup = nullptr;
    if (selected < 0) {
        popup = BackgroundMenu();
        if (!popup)
            return;
        // The folder serves no background menu: only the view's own commands.
        folder_->CreateViewObject(parentWindow_, IID_IContextMenu, reinterpret_cast<void**>(&menu));
    } else {
        popup = CreatePopupMenu();
        if (!popup)
            return;
        menu = GetSelectionContextMenu();
    }
    int defaultCommand = -1;
    if (menu) {
        HWND tree = nullptr;
        UINT flags = browser_ && SUCCEEDED(browser_->GetControlWindow(FCW_TREE, &tree)) && tree ? CMF_EXPLORE : 0;
        // Ids from kCmdMenuFirst up keep the item menu's commands apart from the view's own in
        // OnCommand.
        menu->QueryContextMenu(popup, 0, kCmdMenuFirst, kCmdMenuLast, flags);
        defaultCommand = int(GetMenuDefaultItem(popup, FALSE, 0));
    }
    RemoveExtraSeparators(popup);
    UINT command = 0;
    // For the default command the popup is built just to find the default item and is not shown.
    // An id of 0 means no default or a menu closed without a choice.
    if (invokeDefault)
        command = defaultCommand < 0 ? 0 : UINT(defaultCommand);
    else
        command = UINT(TrackPopupMenu(popup, TPM_RETURNCMD | TPM_RIGHTBUTTON, at.x, at.y, 0, window_.dialog, nullptr));
    if (command)
        OnCommand(menu, command, 0);
    if (menu)
        menu->Release();
    DestroyMenu(popup);
}

} // namespace zwshell
