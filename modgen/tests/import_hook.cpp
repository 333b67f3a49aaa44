/*
 * Swaps the address through which one loaded module calls an imported function, and puts the old
 * one back. The constructor has FindSlot walk the module's import tables in memory, saves what the
 * slot holds and writes the replacement; the destructor restores it. With a null module or a name
 * that is not found, slot_ stays null and nothing is written.
 */
#include "import_hook.h"

#include <cstring>

namespace {

template <typename T>
T* At(HMODULE module, DWORD rva)
{
    return reinterpret_cast<T*>(reinterpret_cast<BYTE*>(module) + rva);
}

// The import address table slot that the module calls importedName through.
void** FindSlot(HMODULE module, const char* importedName)
{
    auto* dos = reinterpret_cast<IMAGE_DOS_HEADER*>(module);
    auto* nt = At<IMAGE_NT_HEADERS>(module, dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    if (!imports.VirtualAddress)
        return nullptr;
    for (auto* dll = At<IMAGE_IMPORT_DESCRIPTOR>(module, imports.VirtualAddress); dll->Name; ++dll) {
        // The loader overwrites FirstThunk with addresses, so names are read from
        // OriginalFirstThunk where present; both arrays share one index.
        auto* names = At<IMAGE_THUNK_DATA>(module, dll->OriginalFirstThunk ? dll->OriginalFirstThunk : dll->FirstThunk);
        auto* slots = At<void*>(module, dll->FirstThunk);
        for (int i = 0; names[i].u1.AddressOfData; ++i) {
            // Imports by ordinal carry no name to compare.
            if (IMAGE_SNAP_BY_ORDINAL(names[i].u1.Ordinal))
                continue;
            auto* byName = At<IMAGE_IMPORT_BY_NAME>(module, names[i].u1.AddressOfData);
            if (!std::strcmp(reinterpret_cast<const char*>(byName->Name), importedName))
                return &slots[i];
        }
    }
    return nullptr;
}

} // namespace

ImportHook::ImportHook(HMODULE module, const char* importedName, void* replacement)
{
    if (!module)
        return;
    slot_ = FindSlot(module, importedName);
    if (!slot_)
        return;
    original_ = *slot_;
    Write(slot_, replacement);
}

ImportHook::~ImportHook()
{
    if (slot_)
        Write(slot_, original_);
}

void ImportHook::Write(void** slot, void* value)
{
    DWORD old = 0;
    // The table's page may be read-only; its former protection returns after the write.
    VirtualProtect(slot, sizeof(void*), PAGE_READWRITE, &old);
    *slot = value;
    VirtualProtect(slot, sizeof(void*), old, &old);
}
