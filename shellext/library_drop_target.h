// LibraryDropTarget: the drop target of a library view. Files and entries
// of other libraries are taken; entries of this very library, and virtual
// files of other programs, are refused.
#pragma once

#include <windows.h>
#include <shlobj.h>

#include "module.h"

namespace zwshell {

class LibraryFolder;

// Not counted for unloading: the view that holds it is.
class LibraryDropTarget final : public IDropTarget, public LocalHeapObject {
public:
    LibraryDropTarget(LibraryFolder* folder, IShellView* view) : folder_(folder), view_(view) {}

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP DragEnter(IDataObject* data, DWORD keys, POINTL point, DWORD* effect) override;
    STDMETHODIMP DragOver(DWORD keys, POINTL point, DWORD* effect) override;
    STDMETHODIMP DragLeave() override { return S_OK; }
    STDMETHODIMP Drop(IDataObject* data, DWORD keys, POINTL point, DWORD* effect) override;

private:
    LONG refCount_ = 0;
    LibraryFolder* folder_; // the view's, without a reference
    IShellView* view_;      // likewise
    int32_t refuse_ = 0;    // 1 while the dragged data is refused here
};

// The effect of a drop with these keys when the source allows these effects:
// a copy with Ctrl, else a move, each only when allowed, else the other one.
DWORD DropEffectFor(DWORD keys, DWORD allowed);

} // namespace zwshell
