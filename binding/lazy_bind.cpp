#include "host_binding.h"

#include <cstdio>

namespace {

// The module in which names are looked up; null until set or found.
HMODULE volatile g_engineModule = nullptr;

[[noreturn]] void FatalStop(const char* text)
{
    MessageBoxA(nullptr, text, "Fatal Error", MB_OK | MB_ICONERROR | MB_TASKMODAL);
    ExitProcess(1);
}

bool Exports(HMODULE module, const char* name)
{
    return GetProcAddress(module, name) != nullptr;
}

// The engine is the executable itself when it carries one of the engine's
// markers, else a zwrt.dll that is already loaded. Nothing is loaded here.
HMODULE FindEngineModule()
{
    HMODULE exe = GetModuleHandleA(nullptr);
    if (exe && (Exports(exe, "gZWRTVersion") || Exports(exe, "AZNewHandle")))
        return exe;
    return GetModuleHandleA("zwrt.dll");
}

} // namespace

extern "C" void LazyBindHostFunction(HostImportRecord* record)
{
    HMODULE module = g_engineModule;
    if (!module) {
        module = FindEngineModule();
        g_engineModule = module; // one store, after the search has decided
    }
    if (!module)
        FatalStop("ZORWELL.LIB was not called from a Zorwell process.");

    void* address = reinterpret_cast<void*>(GetProcAddress(module, record->name));
    if (!address) {
        char text[300];
        std::snprintf(text, sizeof text, "ZORWELL.LIB could not locate \"%s\".", record->name);
        FatalStop(text);
    }
    // A single aligned store; racing binders store the same value.
    *static_cast<void* volatile*>(&record->slot) = address;
}

extern "C" __declspec(dllexport) void __cdecl SetZWRTModule(HMODULE module)
{
    g_engineModule = module;
}
