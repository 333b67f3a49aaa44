// The class factory of the module's one class.
#pragma once

#include "module.h"

#include <unknwn.h>

namespace zwshell {

class ClassFactory final : public IClassFactory, public ModuleObject {
public:
    STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID iid, void** out) override;
    STDMETHODIMP LockServer(BOOL lock) override;

private:
    LONG refCount_ = 0;
};

// Makes the object that iid asks for: a folder or an icon handler.
HRESULT CreateObject(REFIID iid, void** out);

} // namespace zwshell
