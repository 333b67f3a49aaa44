// The storage-interface library stq.dll: found through the registry value
// "binDir", loaded on the first stqInit and kept while its use count is
// above 0. The wrappers turn an entry point's error into qx::stq::Exception.
// Callers hold the module lock.
#pragma once

#include "stq_interface.h"

#include <windows.h>

namespace qx::stq {

constexpr int32_t kLoaderError = -1006;

class StqLibrary {
public:
    static StqLibrary& instance();

    bool load();   // true when loaded; raises the use count
    void unload(); // lowers the use count; frees the module at 0
    FARPROC getProc(const char* name) const;

    int32_t useCount() const { return useCount_; }
    HMODULE module() const { return module_; }

private:
    StqLibrary() = default;
    int32_t useCount_ = 0;
    HMODULE module_ = nullptr;
};

// The directory of stq.dll, ending in a backslash, or empty.
vrk::WString ReadStqBinDir();
vrk::WString StqLibraryPath();

bool stqInit();
void stqCleanup();
Environment* stqGetEnvironment(int32_t first, vrk::WString* name, int32_t second);
ValueContainer* stqCreateContainer();
InstList* stqCreateInstList();

} // namespace qx::stq
