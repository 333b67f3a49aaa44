/*
 * Answers requests for the module's objects: CreateInstance rejects aggregation and leaves the
 * rest to CreateObject, which picks the class by the interface asked for.
 */
#include "class_factory.h"

#include "icon_handler.h"
#include "library_folder.h"

#include <shlobj.h>

namespace zwshell {

STDMETHODIMP ClassFactory::QueryInterface(REFIID iid, void** out)
{
    auto self = static_cast<IClassFactory*>(this);
    return AnswerInterface(iid, out, {{IID_IUnknown, self}, {IID_IClassFactory, self}});
}

ZW_COM_REFCOUNT(ClassFactory)

STDMETHODIMP ClassFactory::CreateInstance(IUnknown* outer, REFIID iid, void** out)
{
    if (outer)
        return CLASS_E_NOAGGREGATION;
    return CreateObject(iid, out);
}

STDMETHODIMP ClassFactory::LockServer(BOOL lock)
{
    LockModule(lock != FALSE);
    return S_OK;
}

HRESULT CreateObject(REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    // The requested interface alone decides between folder and icon handler, so a request for
    // IUnknown fits neither and ends in E_NOINTERFACE.
    if (IsEqualIID(iid, IID_IPersistFolder) || IsEqualIID(iid, IID_IShellFolder))
        return HandOut(new (std::nothrow) LibraryFolder(), iid, out);
    if (IsEqualIID(iid, IID_IExtractIconW) || IsEqualIID(iid, IID_IPersistFile)) {
        auto handler = new (std::nothrow) FileIconHandler(nullptr);
        if (!handler)
            return E_OUTOFMEMORY;
        // Any failure to hand out the handler is reported as lack of memory.
        return SUCCEEDED(HandOut(handler, iid, out)) ? S_OK : E_OUTOFMEMORY;
    }
    return E_NOINTERFACE;
}

} // namespace zwshell
