#include "module_state.h"
#include "qxcrypt.h"

#include <windows.h>

// Temporary files go to the current directory until a caller sets another.
BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH && !qxc::TempDirIsSet())
        QXCSetTmpDir(".\\");
    return TRUE;
}
