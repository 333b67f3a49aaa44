#include "ModuleState.h"

#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved)
{
    if (reason == DLL_PROCESS_ATTACH)
        zwstorage::State(); // the module lock exists from load to unload
    else if (reason == DLL_PROCESS_DETACH)
        zwstorage::ShutdownModule(reserved != nullptr);
    return TRUE;
}
