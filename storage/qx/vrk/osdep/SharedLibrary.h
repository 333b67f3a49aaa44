// Holds one loaded DLL and frees it when destroyed.
#pragma once

#include <windows.h>

namespace qx::vrk::osdep {

class SharedLibrary {
public:
    SharedLibrary() = default;
    // Loads the file with LoadLibraryA when the name is not empty; a failed
    // load leaves the holder empty.
    explicit SharedLibrary(const char* fileName);
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;
    virtual ~SharedLibrary();

    bool isLoaded() const { return module_ != nullptr; }
    void swap(SharedLibrary& other) noexcept;
    // The entry's address. Without noThrow: a holder without a module throws
    // WinError "library not loaded" (9999), a missing entry WinError().
    FARPROC getProc(const char* name, bool noThrow = false) const;

private:
    HMODULE module_ = nullptr;
};

} // namespace qx::vrk::osdep
