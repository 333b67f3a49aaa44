// devsweep: removes the swept USB devices. Takes no arguments, shows nothing
// and ends with exit code 0.
#include "device_sweep.h"

#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    devsweep::RemoveMatchingUsbDevices();
    return 0;
}
