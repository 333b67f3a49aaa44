/*
 * Manages the life of a library's view: construction, the browser's calls and the teardown of
 * window and resources. The view holds a reference to its folder, while the folder points back
 * without one. CreateViewWindow builds and fills the dialog and then registers the drop target;
 * DestroyViewWindow undoes this in reverse and also runs from the destructor if a window is left.
 */
#include "library_view.h"

#include "library_folder.h"
#include "transfer.h"
#include "view_state.h"

namespace zwshell {

HRESULT CreateLibraryView(LibraryFolder* folder, IColumnDetails* columns, void** out)
{
    return HandOut(new (std::nothrow) LibraryView(folder, columns), IID_IShellView, out);
}

LibraryView::LibraryView(LibraryFolder* folder, IColumnDetails* columns)
    : folder_(folder), columns_(columns), sortKey_(kDefaultSortKey)
{
    static_cast<IShellFolder*>(folder_)->AddRef();
    if (columns_)
        columns_->AddRef();
    editAccelerators_ = LoadAcceleratorsW(ModuleInstance(), MAKEINTRESOURCEW(kEditAccelerators));
    labelAccelerators_ = LoadAcceleratorsW(ModuleInstance(), MAKEINTRESOURCEW(kLabelAccelerators));
    if (FAILED(SHGetMalloc(&allocator_)))
        allocator_ = nullptr;
    columnKeys_ = PtrArrayCreate(4);
    folder_->view = static_cast<IShellView*>(this);
}

LibraryView::~LibraryView()
{
    // Set before the window goes, so that code running during its destruction can ask
    // Destroying().
    destroying_ = true;
    if (window_.dialog) // released by a browser that did not destroy the window first
        DestroyViewWindow();
    if (selectionMenu_)
        selectionMenu_->Release();
    if (allocator_)
        allocator_->Release();
    if (mergedMenu_)
        DestroyMenu(mergedMenu_);
    window_.icons.DestroyLists();
    PtrArrayDestroy(columnKeys_);
    // Another view of the same folder may have put itself here since; its pointer must stay.
    if (folder_->view == static_cast<IShellView*>(this))
        folder_->view = nullptr;
    if (columns_)
        columns_->Release();
    // Comes after the last use of folder_, as this may be the folder's final reference.
    static_cast<IShellFolder*>(folder_)->Release();
}

STDMETHODIMP LibraryView::QueryInterface(REFIID iid, void** out)
{
    auto self = static_cast<IShellView*>(this);
    return AnswerInterface(iid, out, {{IID_IUnknown, self}, {IID_IShellView, self}});
}

ZW_COM_REFCOUNT(LibraryView)

void LibraryView::FreeItemId(LPARAM id)
{
    if (allocator_ && id)
        allocator_->Free(reinterpret_cast<void*>(id));
}

STDMETHODIMP LibraryView::TranslateAccelerator(MSG* msg)
{
    if (!editAccelerators_ || !msg || !window_.dialog)
        return S_FALSE;
    HACCEL table = editAccelerators_;
    if (labelEditing_) {
        // Keys go on to the label's edit control; Backspace as a character,
        // which table 109 does not translate.
        if (msg->message == WM_KEYDOWN && msg->wParam == VK_BACK)
            msg->message = WM_CHAR;
        table = labelAccelerators_;
    }
    // The table is null when its resource could not be loaded; the key is then reported as not
    // handled.
    return table && TranslateAcceleratorW(window_.dialog, table, msg) ? S_OK : S_FALSE;
}

STDMETHODIMP LibraryView::UIActivate(UINT state)
{
    if (state == SVUIA_DEACTIVATE)
        RemoveMenus();
    else
        MergeMenus(state);
    return S_OK;
}

STDMETHODIMP LibraryView::Refresh()
{
    // Renewing comes first: FillItemIds returns at once for a set that is ready, and the old
    // entries would be listed again.
    folder_->RenewItems();
    FillList(true);
    return S_OK;
}

STDMETHODIMP LibraryView::CreateViewWindow(IShellView*, LPCFOLDERSETTINGS settings, IShellBrowser* browser,
                                           RECT* rect, HWND* out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (window_.dialog)
        return E_UNEXPECTED;
    if (!settings || !browser || !rect)
        return E_INVALIDARG;
    viewMode_ = settings->ViewMode;
    folderFlags_ = settings->fFlags;
    browser_ = browser;
    parentWindow_ = nullptr;
    browser_->GetWindow(&parentWindow_);
    // The list view class must be registered before a dialog containing such a control is created.
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_LISTVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    if (!DialogCreate(&window_, kViewDialog, parentWindow_))
        return E_OUTOFMEMORY;
    *out = window_.dialog;
    OnCommand(nullptr, ViewModeCommand(), 0);
    InsertColumns();
    RestoreViewState();
    // SetWindowPos wants a size, not corners: left 10 and right 210 give a width of 200.
    SetWindowPos(window_.dialog, nullptr, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top,
                 SWP_SHOWWINDOW | SWP_NOZORDER);
    FillList(true);
    dropTarget_ = NewLibraryDropTarget(folder_, this);
    // The view remains usable without a drop target, so this is no failure.
    if (!dropTarget_)
        return S_OK;
    // The target starts with a count of 0; this reference is the view's own, given back in
    // DestroyViewWindow.
    dropTarget_->AddRef();
    return SUCCEEDED(RegisterDragDrop(window_.dialog, dropTarget_)) ? S_OK : E_UNEXPECTED;
}

STDMETHODIMP LibraryView::DestroyViewWindow()
{
    if (dropTarget_) {
        // Revoking needs the window handle, so it precedes DestroyWindow.
        RevokeDragDrop(window_.dialog);
        dropTarget_->Release();
        dropTarget_ = nullptr;
    }
    if (!window_.dialog)
        return E_UNEXPECTED;
    DestroyWindow(window_.dialog);
    window_.dialog = nullptr;
    labelEditing_ = false;
    return S_OK;
}

STDMETHODIMP LibraryView::GetCurrentInfo(LPFOLDERSETTINGS out)
{
    if (!out)
        return E_POINTER;
    out->ViewMode = viewMode_;
    out->fFlags = folderFlags_;
    return S_OK;
}

} // namespace zwshell
