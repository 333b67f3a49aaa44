// ItemDropSource: the drop source of a drag of entries out of a library view.
#pragma once

#include <windows.h>
#include <ole2.h>

#include "module.h"

namespace zwshell {

class ItemDropSource final : public IDropSource, public ModuleObject {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    // Goes on while a mouse button that started the drag is held.
    STDMETHODIMP QueryContinueDrag(BOOL escapePressed, DWORD keys) override;
    STDMETHODIMP GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }

private:
    LONG refCount_ = 0;
    DWORD buttons_ = 0; // the buttons held at the first QueryContinueDrag
};

} // namespace zwshell
