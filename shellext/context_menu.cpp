/*
 * Builds and runs the menu over selected library entries. The constructor copies the selected item
 * ids and takes a reference on the folder, so both stay usable as long as the menu lives.
 * QueryContextMenu merges the item popup and fits it to the selection. InvokeCommand and
 * RenameSelectedEntry ask the folder for the library's path and hand it to an entry operation
 * together with SelectedEntryCallback, which picks entries whose names are in the copied set.
 */
#include "context_menu.h"

#include "entry_operations.h"
#include "library_folder.h"
#include "menu_merge.h"
#include "text.h"

namespace zwshell {
bool IsTemplateExtension(const char* extension)
{
    return lstrcmpiA(extension, ".vit") == 0 || lstrcmpiA(extension, ".ctt") == 0;
}

ItemContextMenu::ItemContextMenu(HWND ownerWindow, LibraryFolder* folder, const LPCITEMIDLIST* items, UINT count)
    : folder_(folder)
{
    owner = ownerWindow;
    static_cast<IShellFolder*>(folder_)->AddRef();
    if (selected_.Ensure())
        selected_.AddCopies(items, count);
}

ItemContextMenu::~ItemContextMenu()
{
    static_cast<IShellFolder*>(folder_)->Release();
    selected_.Clear();
}

STDMETHODIMP ItemContextMenu::QueryInterface(REFIID iid, void** out)
{
    // The constructor cannot return an error, so a failed copy of the selection surfaces here: the
    // object then refuses every interface.
    if (out && selected_.Failed())
        return *out = nullptr, E_OUTOFMEMORY;
    auto self = static_cast<IContextMenu*>(this);
    return AnswerInterface(iid, out, {{IID_IUnknown, self}, {IID_IContextMenu, self}});
}

ZW_COM_REFCOUNT(ItemContextMenu)

intptr_t ItemContextMenu::SelectedEntryCallback(const wchar_t* name, uint32_t, uint16_t, uint16_t, uint32_t,
                                                void* userData)
{
    // The void pointer was made from an EntrySelection*, so it has to go back through that type;
    // with several base classes, a direct cast to ItemContextMenu could give a wrong address.
    auto menu = static_cast<ItemContextMenu*>(static_cast<EntrySelection*>(userData));
    return menu->selected_.Find(name) >= 0 ? 1 : 0;
}

STDMETHODIMP ItemContextMenu::QueryContextMenu(HMENU menu, UINT index, UINT firstId, UINT lastId, UINT)
{
    HMENU popup = LoadPopupMenu(kItemMenu);
    if (!popup)
        return E_OUTOFMEMORY;
    UINT highest = MergeMenu(menu, popup, index, firstId, lastId, kMergeAddSeparators);
    // Released before the path check, so that the early return below cannot leak it.
    DestroyMenu(popup);
    wchar_t path[MAX_PATH];
    if (!folder_->LibraryPath(path))
        return E_UNEXPECTED;
    TopLevelMenuState(menu, firstId + kCmdTopLevel);
    // New or Open by the first item, the focused one: as the view's File menu decides.
    ItemFields first;
    // Stays empty when the first id cannot be read, which makes Open the default.
    char extension[kTextUnits + 1] = "";
    if (ReadItemId(selected_.Get(0), first))
        PathExtensionW(first.name, extension);
    if (IsTemplateExtension(extension)) {
        SetMenuDefaultItem(menu, firstId + kCmdNew, FALSE);
    } else {
        // Entries that are not templates lose New: with firstId 100, item 108 is removed and item
        // 101, Open, becomes the default.
        DeleteMenu(menu, firstId + kCmdNew, MF_BYCOMMAND);
        SetMenuDefaultItem(menu, firstId + kCmdOpen, FALSE);
    }
    return MAKE_HRESULT(SEVERITY_SUCCESS, 0, USHORT(highest - firstId));
}

HRESULT ItemContextMenu::TopLevelMenuState(HMENU menu, UINT commandId)
{
    wchar_t path[MAX_PATH];
    if (!folder_->LibraryPath(path))
        return E_UNEXPECTED;
    TopLevelResult result;
    // This call passes 0 and a result to fill; InvokeCommand passes 1 and no result for the
    // command itself.
    TopLevelEntries(path, 0, SelectedEntryCallback, static_cast<EntrySelection*>(this), &result);
    if (result.found && result.isVi) {
        EnableMenuItem(menu, commandId, MF_BYCOMMAND | MF_ENABLED);
        CheckMenuItem(menu, commandId, MF_BYCOMMAND | (result.state ? MF_CHECKED : MF_UNCHECKED));
    } else { // unchecked too: the view's File menu keeps its items from one opening to the next
        EnableMenuItem(menu, commandId, MF_BYCOMMAND | MF_GRAYED);
        CheckMenuItem(menu, commandId, MF_BYCOMMAND | MF_UNCHECKED);
    }
    return 0;
}

STDMETHODIMP ItemContextMenu::InvokeCommand(CMINVOKECOMMANDINFO* info)
{
    // A nonzero high word means that lpVerb points to a verb string, which is refused; otherwise
    // the low word is the offset from firstId, such as 71 for Delete.
    if (!info || HIWORD(reinterpret_cast<UINT_PTR>(info->lpVerb)) != 0)
        return E_INVALIDARG;
    UINT command = LOWORD(reinterpret_cast<UINT_PTR>(info->lpVerb));
    if (command != kCmdOpen && command != kCmdNew && command != kCmdDelete && command != kCmdTopLevel)
        return E_INVALIDARG;
    wchar_t path[MAX_PATH];
    if (!folder_->LibraryPath(path))
        return E_UNEXPECTED;
    auto self = static_cast<EntrySelection*>(this);
    SFGAOF attributes = 0;
    folder_->GetAttributesOf(0, nullptr, &attributes);
    switch (command) {
    case kCmdOpen:
    case kCmdNew:
        ExtractEntries(path, false, SelectedEntryCallback, self, int(command));
        break;
    case kCmdDelete:
        if (attributes & SFGAO_CANDELETE)
            DeleteEntries(path, SelectedEntryCallback, self);
        else
            ShowReadOnlyError(kOperationDelete);
        break;
    case kCmdTopLevel:
        if (attributes & SFGAO_READONLY)
            ShowReadOnlyError(kOperationTopLevel);
        else
            TopLevelEntries(path, 1, SelectedEntryCallback, self, nullptr);
        break;
    }
    // The results of the operations are not passed on, so S_OK does not tell whether any entry was
    // changed.
    return S_OK;
}

HRESULT ItemContextMenu::RenameSelectedEntry(const wchar_t* newName)
{
    wchar_t path[MAX_PATH];
    if (!folder_->LibraryPath(path))
        return E_UNEXPECTED;
    return RenameEntries(path, newName, SelectedEntryCallback, static_cast<EntrySelection*>(this)) ? S_OK : E_FAIL;
}

} // namespace zwshell
