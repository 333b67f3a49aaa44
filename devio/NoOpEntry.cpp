// The device interface's only function. Every export leads here: it takes
// no arguments, so it reads none and leaves them for the caller to remove,
// and it gives no result.
#include <windows.h>

extern "C" void NoOpEntry() {}

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID)
{
    return TRUE;
}
