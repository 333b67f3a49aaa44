// Redirects one imported function of a loaded module to a replacement for
// as long as the hook lives, by rewriting the module's import address table.
#pragma once

#include <windows.h>

class ImportHook {
public:
    ImportHook(HMODULE module, const char* importedName, void* replacement);
    ~ImportHook();
    ImportHook(const ImportHook&) = delete;
    ImportHook& operator=(const ImportHook&) = delete;

    bool Installed() const { return slot_ != nullptr; }
    void* Original() const { return original_; }

private:
    static void Write(void** slot, void* value);

    void** slot_ = nullptr;
    void* original_ = nullptr;
};
