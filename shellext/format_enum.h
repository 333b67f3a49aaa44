// FormatEnum: the enumerator of the formats that a data object offers.
#pragma once

#include <windows.h>
#include <objidl.h>

#include "module.h"

namespace zwshell {

class FormatEnum final : public IEnumFORMATETC, public ModuleObject {
public:
    // Keeps a copy of the formats (none when it cannot be allocated).
    FormatEnum(ULONG count, const FORMATETC* formats);
    ~FormatEnum();

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    STDMETHODIMP Next(ULONG count, FORMATETC* out, ULONG* fetched) override;
    STDMETHODIMP Skip(ULONG count) override;
    STDMETHODIMP Reset() override;
    STDMETHODIMP Clone(IEnumFORMATETC**) override { return E_NOTIMPL; }

private:
    LONG refCount_ = 0;
    ULONG index_ = 0;
    ULONG count_;
    FORMATETC* formats_;
};

} // namespace zwshell
