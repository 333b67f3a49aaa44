// LibraryFolder: the namespace folder of one library archive.
#pragma once

#include <windows.h>
#include <shlobj.h>

#include "item_id.h"
#include "module.h"

#include <string>

namespace zwshell {

// Its IPersistFolder is an IPersistFolder2, whose GetCurFolder tells a
// browser where the folder is (Wine's explorer navigates by it).
class LibraryFolder final : public IPersistFolder2, public IShellFolder, public ModuleObject {
public:
    LibraryFolder() = default;
    ~LibraryFolder();

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    // IPersistFolder
    STDMETHODIMP GetClassID(CLSID* classId) override;
    STDMETHODIMP Initialize(LPCITEMIDLIST idList) override;
    // IPersistFolder2
    STDMETHODIMP GetCurFolder(LPITEMIDLIST* out) override;
    // IShellFolder
    STDMETHODIMP ParseDisplayName(HWND, IBindCtx*, LPWSTR, ULONG*, LPITEMIDLIST*, ULONG*) override;
    STDMETHODIMP EnumObjects(HWND owner, SHCONTF flags, IEnumIDList** out) override;
    STDMETHODIMP BindToObject(LPCITEMIDLIST, IBindCtx*, REFIID, void**) override;
    STDMETHODIMP BindToStorage(LPCITEMIDLIST, IBindCtx*, REFIID, void**) override;
    STDMETHODIMP CompareIDs(LPARAM key, LPCITEMIDLIST a, LPCITEMIDLIST b) override;
    STDMETHODIMP CreateViewObject(HWND owner, REFIID iid, void** out) override;
    STDMETHODIMP GetAttributesOf(UINT count, LPCITEMIDLIST* idLists, SFGAOF* inOut) override;
    STDMETHODIMP GetUIObjectOf(HWND owner, UINT count, LPCITEMIDLIST* idLists, REFIID iid, UINT* reserved,
                               void** out) override;
    STDMETHODIMP GetDisplayNameOf(LPCITEMIDLIST idList, SHGDNF flags, STRRET* out) override;
    STDMETHODIMP SetNameOf(HWND, LPCITEMIDLIST, LPCWSTR, SHGDNF, LPITEMIDLIST*) override;

    // The library file's path; false when there is none.
    bool LibraryPath(wchar_t* path) const;
    // Fills the items from the archive once.
    HRESULT FillItemIds();
    const ItemIdSet& Items() const { return items_; }
    // The view's Refresh: list the archive anew next time.
    void RenewItems() { items_.Renew(1); }
    int32_t descending[5] = {0, 0, 0, 0, 1};
    // The folder's view, set by the view itself; not owned. Refreshed after
    // entries that were moved out of the library have been deleted.
    IShellView* view = nullptr;

private:
    static intptr_t AddEnumeratedItem(const wchar_t* name, uint32_t size, uint16_t date, uint16_t time,
                                      uint32_t flags, void* userData);
    LONG refCount_ = 0;
    LPITEMIDLIST folderIdList_ = nullptr;
    ItemIdSet items_{256};
};

// The shell's type name of an entry name.
std::wstring ItemTypeName(const wchar_t* name);

} // namespace zwshell
