// Module state of the shell extension: its instance, the counts that decide
// whether it may unload, the class id and resource texts.
#pragma once

#include <windows.h>

#include <unknwn.h>

#include <initializer_list>
#include <new>
#include <string>

namespace zwshell {

extern const CLSID kLibraryClassId; // {99F3B825-BDAB-4231-8EDB-5A369C2A2F80}

HINSTANCE ModuleInstance();
void SetModuleInstance(HINSTANCE instance);

void AddObject();
void ReleaseObject();
void LockModule(bool lock);
bool ModuleInUse();

// String resource id into a buffer of 260 units; the count of LoadStringW.
constexpr int kResourceTextSize = 260;
int LoadResourceText(UINT id, wchar_t* buffer);

// The parameters with which Uninstall starts "start.exe".
std::wstring UninstallParameters(const char* commandLine);

// Objects of this module live on the process's local heap.
struct LocalHeapObject {
    static void* operator new(size_t size, const std::nothrow_t&) noexcept { return LocalAlloc(LMEM_FIXED, size); }
    static void operator delete(void* p) noexcept { LocalFree(p); }
    static void operator delete(void* p, const std::nothrow_t&) noexcept { LocalFree(p); }
};

// ... and, except the view's drop target, count themselves for unloading.
struct ModuleObject : LocalHeapObject {
    ModuleObject() { AddObject(); }
    ~ModuleObject() { ReleaseObject(); }
    ModuleObject(const ModuleObject&) = delete;
    ModuleObject& operator=(const ModuleObject&) = delete;
};

// One interface that an object answers for, as a pointer of that interface.
struct InterfaceEntry {
    const IID& iid;
    IUnknown* object;
};
// The entry for iid with a new reference; else null and E_NOINTERFACE.
HRESULT AnswerInterface(REFIID iid, void** out, std::initializer_list<InterfaceEntry> table);

// AddRef and Release of a module object counted in refCount_, freed at 0.
#define ZW_COM_REFCOUNT(Class)                                                     \
    STDMETHODIMP_(ULONG) Class::AddRef() { return ULONG(InterlockedIncrement(&refCount_)); } \
    STDMETHODIMP_(ULONG) Class::Release()                                          \
    {                                                                              \
        LONG n = InterlockedDecrement(&refCount_);                                 \
        if (n == 0)                                                                \
            delete this;                                                           \
        return ULONG(n);                                                           \
    }

// Hands out iid of a freshly made object: takes a reference, asks, drops it.
template <typename T>
HRESULT HandOut(T* object, REFIID iid, void** out)
{
    if (!object)
        return E_OUTOFMEMORY;
    object->AddRef();
    HRESULT hr = object->QueryInterface(iid, out);
    object->Release();
    return hr;
}

// The body of a COM method: a C++ exception raised inside becomes
// E_UNEXPECTED, so that none crosses into the caller.
template <typename Body>
HRESULT Guarded(Body&& body) noexcept
{
    try {
        return body();
    } catch (...) {
        return E_UNEXPECTED;
    }
}

} // namespace zwshell
