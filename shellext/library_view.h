// LibraryView: the contents window of an opened library, a dialog in the
// browser's window with one list view of the library's entries, its columns,
// commands, menus, icons and saved state.
#pragma once

#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

#include "column_details.h"
#include "context_menu.h"
#include "dialog_base.h"
#include "icon_cache.h"
#include "module.h"
#include "ptr_array.h"

namespace zwshell {

class LibraryFolder;
class LibraryView;

constexpr UINT kViewDialog = 104;
constexpr int kListViewControl = 1000;
constexpr int kKeyListControl = 1001;
constexpr UINT kDefaultIcon = 105;
constexpr UINT kEditAccelerators = 108;
constexpr UINT kLabelAccelerators = 109;
// Posted to the dialog: list the library anew (after a rename).
constexpr UINT kRefreshMessage = WM_APP + 1;

// The view's commands (WM_COMMAND ids); Open (1), New (8), Delete (71) and
// Top Level (73) are the entry commands of context_menu.h.
enum ViewCommand : UINT {
    kCmdLargeIcons = 2,
    kCmdSmallIcons = 3,
    kCmdList = 4,
    kCmdDetails = 5,
    kCmdAutoArrange = 6,
    kCmdArrangeGrid = 7, // help text only
    kCmdSelect = 9, // "Se&lect" above the File menu's items: opens the selection
    kCmdCopy = 10,
    kCmdPaste = 11,
    kCmdCut = 12,
    kCmdSelectAll = 15,
    kCmdInvertSelection = 16,
    kCmdRename = 72,
    kCmdSortFirst = 256, // sort by column id - 256
    kCmdSortLast = 287,
    kCmdMenuFirst = 4096, // command id - 4096 of the selection's context menu
    kCmdMenuLast = 8192,
};

enum SelectionKind : int { kSelected = 1, kAllItems = 2 };

// The dialog of the view.
class LibraryViewWindow final : public DialogBase {
public:
    explicit LibraryViewWindow(LibraryView* owner) : view(owner) {}
    BOOL HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    HWND listView = nullptr;
    IconCache icons;
    HRESULT oleState = E_UNEXPECTED; // negative: OLE not initialised by this window
    LibraryView* view;

private:
    void OnInitDialog();
    LRESULT OnNotify(NMHDR* header);
    void OnDisplayInfo(NMLVDISPINFOW* info);
    LRESULT OnEndLabelEdit(NMLVDISPINFOW* info);
    void FreeAllItemIds();
};

class LibraryView final : public IShellView, public ModuleObject {
public:
    LibraryView(LibraryFolder* folder, IColumnDetails* columns);
    virtual ~LibraryView();

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    // IOleWindow
    STDMETHODIMP GetWindow(HWND*) override { return E_NOTIMPL; }
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
    // IShellView
    STDMETHODIMP TranslateAccelerator(MSG* msg) override;
    STDMETHODIMP EnableModeless(BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP UIActivate(UINT state) override;
    STDMETHODIMP Refresh() override;
    STDMETHODIMP CreateViewWindow(IShellView* previous, LPCFOLDERSETTINGS settings, IShellBrowser* browser,
                                  RECT* rect, HWND* out) override;
    STDMETHODIMP DestroyViewWindow() override;
    STDMETHODIMP GetCurrentInfo(LPFOLDERSETTINGS out) override;
    STDMETHODIMP AddPropertySheetPages(DWORD, LPFNSVADDPROPSHEETPAGE, LPARAM) override { return E_NOTIMPL; }
    STDMETHODIMP SaveViewState() override;
    STDMETHODIMP SelectItem(LPCITEMIDLIST, SVSIF) override { return E_NOTIMPL; }
    STDMETHODIMP GetItemObject(UINT, REFIID, void**) override { return E_NOTIMPL; }

    // The list and its order (library_view_list.cpp).
    HRESULT FillList(bool withOwner);
    void SortByColumn(int column);
    void SetViewMode(UINT command);
    UINT ViewModeCommand() const;

    // Commands (library_view_commands.cpp).
    void OnCommand(IContextMenu* contextMenu, UINT command, LPARAM lParam);
    void ShowContextMenu(LPARAM point, bool invokeDefault);
    // Renames the item at index of the list view; 0 on success.
    int RenameEditedItem(int index, const wchar_t* newName);
    IContextMenu* GetSelectionContextMenu(); // a new reference, or null
    void ReleaseSelectionMenu();
    UINT CollectItems(LPCITEMIDLIST* buffer, UINT capacity, int which);
    // The ids of the selected (or all) items in a local block that the caller frees; their count.
    UINT GetSelectedIds(LPCITEMIDLIST** out, int which);
    HRESULT GetSelectionObject(REFIID iid, void** out);
    HRESULT GetSelectionAttributes(SFGAOF* inOut);

    // Drag starts (library_view_drag.cpp).
    LRESULT BeginDrag();
    LRESULT BeginRightDrag();

    // Menus and help texts (library_view_menus.cpp).
    void MergeMenus(UINT state);
    void RemoveMenus();
    void OnInitMenuPopup(HMENU popup, UINT index);
    void OnMenuSelect(UINT id, int flags, HMENU menu);
    void GetCommandHelp(UINT id, wchar_t* out, int max, bool tooltip);
    void AddSortItems(HMENU menu);
    void InitViewMenu(HMENU menu);

    // Saved state and toolbar (library_view_state.cpp).
    void RestoreViewState();
    void CheckViewButtons();

    LibraryFolder* Folder() const { return folder_; }
    HWND Dialog() const { return window_.dialog; }
    HWND ListView() const { return window_.listView; }
    void SetLabelEditing(bool editing) { labelEditing_ = editing; }
    void FreeItemId(LPARAM id);
    IColumnDetails* Columns() const { return columns_; }
    bool Destroying() const { return destroying_; }

private:
    static int32_t CompareItems(void* a, void* b, void* context);
    static int CALLBACK CompareListItems(LPARAM a, LPARAM b, LPARAM context);
    // Appends an id to the list view; ordinal: its place in the fill, never below the list's count.
    bool InsertItem(LPITEMIDLIST id, int32_t ordinal);
    void InsertColumns();
    int CharWidth() const;

    void CopyToClipboard(bool cut);
    void PasteFromClipboard();
    // Sets the state bits of mask to those of state on every selected item.
    void MarkSelectedItems(UINT mask, UINT state);
    struct Drag;
    bool PrepareDrag(Drag& drag);
    void EditLabel();
    void SelectAll();
    void InvertSelection();
    void InvokeSelectionCommand(IContextMenu* menu, UINT verb);
    // True when the library allows the change; otherwise the operation's read-only box.
    bool FolderAllows(SFGAOF attribute, int operation);
    HMENU BackgroundMenu();

    void InitFileMenu(HMENU menu);
    void InitEditMenu(HMENU menu);
    void MergeViewMenu(HMENU bar, HMENU source);
    bool ColumnMenuText(int column, UINT formatId, wchar_t* out, int max);

    void MergeToolbarButtons();
    int32_t WriteColumnWidths(IStream* stream);

    LONG refCount_ = 0;
    LibraryFolder* folder_;
    IColumnDetails* columns_;
    LibraryViewWindow window_{this};
    HWND parentWindow_ = nullptr;
    UINT viewMode_ = 0;
    UINT folderFlags_ = 0;
    IShellBrowser* browser_ = nullptr; // not held
    int32_t sortKey_;
    HMENU mergedMenu_ = nullptr;
    UINT menuState_ = 0;
    IContextMenu* selectionMenu_ = nullptr;
    PtrArray* columnKeys_;
    HACCEL editAccelerators_;
    HACCEL labelAccelerators_;
    IMalloc* allocator_ = nullptr;
    IDropTarget* dropTarget_ = nullptr;
    bool labelEditing_ = false;
    bool destroying_ = false;
};

// Makes the view of a folder (the folder's CreateViewObject).
HRESULT CreateLibraryView(LibraryFolder* folder, IColumnDetails* columns, void** out);

} // namespace zwshell
