// Lazy binding of engine functions: each engine function that a module calls
// has an entry point of the same name and a record holding its slot and name.
// The first call looks the name up in the engine module and fills the slot;
// later calls jump straight through it.
#pragma once

#include <windows.h>

extern "C" {

// One record per bound function, laid out back to back in writable data:
// the slot, then the NUL-terminated name directly behind it.
struct HostImportRecord {
    void* slot;
    char name[1];
};

// Binds one record; returns with the slot set or ends the process.
void LazyBindHostFunction(HostImportRecord* record);

// Names are looked up in this module from now on; no search takes place.
__declspec(dllexport) void __cdecl SetZWRTModule(HMODULE module);

}
