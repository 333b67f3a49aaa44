// LibraryItemEnum: the enumerator of a library folder's entries.
#pragma once

#include <windows.h>
#include <shlobj.h>

#include "module.h"

namespace zwshell {

class LibraryFolder;

// Callers move through the entries with Next and Reset alone, as Skip and Clone are refused.
class LibraryItemEnum final : public IEnumIDList, public ModuleObject {
public:
    LibraryItemEnum(LibraryFolder* folder, SHCONTF flags);
    ~LibraryItemEnum();

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP Next(ULONG count, LPITEMIDLIST* out, ULONG* fetched) override;
    STDMETHODIMP Skip(ULONG) override { return E_NOTIMPL; }
    STDMETHODIMP Reset() override;
    STDMETHODIMP Clone(IEnumIDList**) override { return E_NOTIMPL; }

private:
    bool Passes(LPCITEMIDLIST item);
    LONG refCount_ = 0;
    // Referenced from constructor to destructor, because the items are read from it.
    LibraryFolder* folder_;
    // Index of the next item to look at in the folder's set; filtered items count too.
    int32_t cursor_ = 0;
    SHCONTF flags_;
};

} // namespace zwshell
