// The module's entry point and its sixteen exports, which forward to the
// one instance of the hardware access core.
#include "hardware_access.h"
#include "win32_device.h"

#include <windows.h>

namespace {

hbr::Win32DeviceChannel ntDriver(hbr::kNtDriver);
hbr::Win32DeviceChannel vxd(hbr::kVxd);
hbr::HardwareAccess access(ntDriver, vxd);

// DetectPlatform's version record: the ANSI record without service-pack fields.
bool QueryVersion(OSVERSIONINFOA& version)
{
    static_assert(sizeof(OSVERSIONINFOA) == 148);
    version = {};
    version.dwOSVersionInfoSize = sizeof version;
    return GetVersionExA(&version) != FALSE;
}

} // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID)
{
    switch (reason) {
    case DLL_PROCESS_ATTACH: {
        OSVERSIONINFOA version;
        return access.Start(QueryVersion(version) ? &version : nullptr) ? TRUE : FALSE;
    }
    case DLL_PROCESS_DETACH:
        access.Stop();
        break;
    default:
        break;
    }
    return TRUE;
}

extern "C" {

int32_t WINAPI HBRLowLevelSupportDriverLoaded() { return access.DriverLoaded(); }

uint8_t WINAPI HBR_inp(uint16_t port) { return access.Inp(port); }
uint32_t WINAPI HBR_inpd(uint16_t port) { return access.Inpd(port); }
uint16_t WINAPI HBR_inpw(uint16_t port) { return access.Inpw(port); }
uint8_t WINAPI HBR_outp(uint16_t port, uint8_t value) { return access.Outp(port, value); }
uint32_t WINAPI HBR_outpd(uint16_t port, uint32_t value) { return access.Outpd(port, value); }
uint16_t WINAPI HBR_outpw(uint16_t port, uint16_t value) { return access.Outpw(port, value); }

void WINAPI DisableInterrupts() { access.DisableInterrupts(); }
void WINAPI EnableInterrupts() { access.EnableInterrupts(); }
uint32_t WINAPI GetInterruptState() { return access.GetInterruptState(); }

int32_t WINAPI MapPhysicalMemory(uint32_t physicalAddress, uint32_t byteCount, void** address,
                                                       int32_t* handle)
{
    return access.MapPhysicalMemory(physicalAddress, byteCount, address, handle);
}

int32_t WINAPI UnMapPhysicalMemory(int32_t handle) { return access.UnMapPhysicalMemory(handle); }

int32_t WINAPI ReadFromPhysicalMemory(uint32_t physicalAddress, void* buffer, uint32_t byteCount)
{
    return access.ReadPhysicalMemory(physicalAddress, buffer, byteCount, 1);
}

int32_t WINAPI ReadFromPhysicalMemoryEx(uint32_t physicalAddress, void* buffer,
                                                              uint32_t byteCount, uint32_t unit)
{
    return access.ReadPhysicalMemory(physicalAddress, buffer, byteCount, unit);
}

int32_t WINAPI WriteToPhysicalMemory(uint32_t physicalAddress, const void* buffer,
                                                           uint32_t byteCount)
{
    return access.WritePhysicalMemory(physicalAddress, buffer, byteCount, 1);
}

int32_t WINAPI WriteToPhysicalMemoryEx(uint32_t physicalAddress, const void* buffer,
                                                             uint32_t byteCount, uint32_t unit)
{
    return access.WritePhysicalMemory(physicalAddress, buffer, byteCount, unit);
}

} // extern "C"
