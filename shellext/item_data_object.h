// ItemDataObject: selected entries of a library as the shell's virtual
// files (a group descriptor and each entry's contents), with this
// extension's own list of the entries for other library views, and the
// deletion of the entries after a consumer has moved them.
#pragma once

#include <windows.h>
#include <shlobj.h>

#include "item_id.h"
#include "module.h"

#include <vector>

namespace zwshell {

class LibraryFolder;

class ItemDataObject final : public IDataObject, public ModuleObject {
public:
    ItemDataObject(HWND owner, LibraryFolder* folder, const LPCITEMIDLIST* ids, UINT count);
    ~ItemDataObject();

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP GetData(FORMATETC* format, STGMEDIUM* medium) override;
    STDMETHODIMP GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    STDMETHODIMP QueryGetData(FORMATETC* format) override;
    STDMETHODIMP GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
    STDMETHODIMP SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release) override;
    STDMETHODIMP EnumFormatEtc(DWORD direction, IEnumFORMATETC** out) override;
    STDMETHODIMP DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
    STDMETHODIMP DUnadvise(DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP EnumDAdvise(IEnumSTATDATA**) override { return E_NOTIMPL; }

private:
    bool ReadItems(wchar_t* library, std::vector<ItemFields>& fields) const;
    HRESULT Descriptor(STGMEDIUM* medium);
    HRESULT Contents(LONG index, STGMEDIUM* medium);
    HRESULT Entries(STGMEDIUM* medium);
    HRESULT FillContents();
    HRESULT DeleteMovedEntries();
    static intptr_t ContentsSlot(const wchar_t* name, uint32_t size, uint16_t date, uint16_t time, uint32_t flags,
                                 void* userData);

    LONG refCount_ = 0;
    ItemIdSet items_{8};
    HGLOBAL* contents_ = nullptr; // one block per item, null until contents are first asked for
    LibraryFolder* folder_;
    DWORD preferredEffect_ = 0;
    bool preferredSet_ = false;
    // Items whose contents were handed out since the last deletion.
    std::vector<bool> handedOut_;
};

} // namespace zwshell
