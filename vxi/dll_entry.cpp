// The library entry. Only an unload by FreeLibrary gives the engine its
// registrations back and closes the driver side; at process termination
// the engine and the driver may already be gone, so nothing is called.
#include "library.h"

#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved)
{
    if (reason == DLL_PROCESS_DETACH && reserved == nullptr)
        zwvxi::DetachLibrary();
    return TRUE;
}
