// FileIconHandler: the icons of the host's files, inside and outside libraries.
#pragma once

#include <windows.h>
#include <shlobj.h>

#include "module.h"

namespace zwshell {

constexpr size_t kIconPathUnits = 260;

class FileIconHandler final : public IExtractIconW, public IPersistFile, public ModuleObject {
public:
    explicit FileIconHandler(const wchar_t* path);

    STDMETHODIMP QueryInterface(REFIID iid, void** out) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;
    // IExtractIconW
    STDMETHODIMP GetIconLocation(UINT flags, LPWSTR file, UINT size, int* index, UINT* outFlags) override;
    STDMETHODIMP Extract(LPCWSTR file, UINT index, HICON* large, HICON* small, UINT size) override;
    // IPersistFile
    STDMETHODIMP GetClassID(CLSID*) override { return E_FAIL; }
    STDMETHODIMP IsDirty() override { return S_FALSE; }
    STDMETHODIMP Load(LPCOLESTR fileName, DWORD mode) override;
    STDMETHODIMP Save(LPCOLESTR, BOOL) override { return E_FAIL; }
    STDMETHODIMP SaveCompleted(LPCOLESTR) override { return E_FAIL; }
    STDMETHODIMP GetCurFile(LPOLESTR*) override { return E_FAIL; }

private:
    LONG refCount_ = 0;
    wchar_t path_[kIconPathUnits] = L"";
};

// 1 when the ANSI path names an entry of a library that is a top-level entry.
int IsTopLevelFile(const char* path);

} // namespace zwshell
