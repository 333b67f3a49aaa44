/*
 * Owns at most one module handle: the constructor loads it, swap exchanges handles between
 * holders, and the destructor frees whatever is left.
 */
#include "SharedLibrary.h"

#include "Exception.h"

#include <utility>

namespace qx::vrk::osdep {

SharedLibrary::SharedLibrary(const char* fileName)
{
    if (fileName && *fileName)
        module_ = LoadLibraryA(fileName);
}

SharedLibrary::~SharedLibrary()
{
    if (module_)
        FreeLibrary(module_);
}

void SharedLibrary::swap(SharedLibrary& other) noexcept
{
    std::swap(module_, other.module_);
}

FARPROC SharedLibrary::getProc(const char* name, bool noThrow) const
{
    if (!module_) {
        if (noThrow)
            return nullptr;
        throw WinError("library not loaded", 9999);
    }
    FARPROC entry = GetProcAddress(module_, name);
    // WinError() reads GetLastError(), so it is built directly after the failed lookup, before
    // another call can change the value.
    if (!entry && !noThrow)
        QX_VRK_THROW(WinError());
    return entry;
}

} // namespace qx::vrk::osdep
