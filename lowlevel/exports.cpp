// The module's entry point and its sixteen exports, which forward to the
// one instance of the hardware access core.
#include "hardware_access.h"
#include "win32_device.h"

#include <windows.h>

namespace {

// Constructors run in the order written, so both channels exist before hardware takes them, and
// the C runtime builds all three before DllMain sees the attach. Destruction goes in reverse, so
// hardware has to stay last.
hbr::Win32DeviceChannel ntDriver(hbr::kNtDriver);
hbr::Win32DeviceChannel vxd(hbr::kVxd);
hbr::HardwareAccess hardware(ntDriver, vxd);

// DetectPlatform's version record: the ANSI record without service-pack fields.
bool QueryVersion(OSVERSIONINFOA& version)
{
    // Five 4-byte fields and the 128-byte text make 20 + 128 = 148 bytes; GetVersionExA tells this
    // record from the longer one by its size.
    static_assert(sizeof(OSVERSIONINFOA) == 148);
    version = {};
    // Set after the zeroing, which would wipe it, and before the call, which fails without it.
    version.dwOSVersionInfoSize = sizeof version;
    return GetVersionExA(&version) != FALSE;
}

} // namespace

// Runs under the loader lock, so Start and Stop must not wait for a thread that needs that lock.
// FALSE at attach makes the load fail.
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID)
{
    switch (reason) {
    case DLL_PROCESS_ATTACH: {
        OSVERSIONINFOA version;
        // A failed query arrives as null, not as a zeroed record. The record is a local, so the
        // pointer holds only during Start.
        return hardware.Start(QueryVersion(version) ? &version : nullptr) ? TRUE : FALSE;
    }
    // Also comes after an attach that returned FALSE, so Stop can follow a failed Start.
    case DLL_PROCESS_DETACH:
        hardware.Stop();
        break;
    default:
        break;
    }
    return TRUE;
}

extern "C" {

int32_t WINAPI HBRLowLevelSupportDriverLoaded() { return hardware.DriverLoaded(); }

uint8_t WINAPI HBR_inp(uint16_t port) { return hardware.Inp(port); }
uint32_t WINAPI HBR_inpd(uint16_t port) { return hardware.Inpd(port); }
uint16_t WINAPI HBR_inpw(uint16_t port) { return hardware.Inpw(port); }
uint8_t WINAPI HBR_outp(uint16_t port, uint8_t value) { return hardware.Outp(port, value); }
uint32_t WINAPI HBR_outpd(uint16_t port, uint32_t value) { return hardware.Outpd(port, value); }
uint16_t WINAPI HBR_outpw(uint16_t port, uint16_t value) { return hardware.Outpw(port, value); }

void WINAPI DisableInterrupts() { hardware.DisableInterrupts(); }
void WINAPI EnableInterrupts() { hardware.EnableInterrupts(); }
uint32_t WINAPI GetInterruptState() { return hardware.GetInterruptState(); }

int32_t WINAPI MapPhysicalMemory(uint32_t physicalAddress, uint32_t byteCount, void** address,
                                                       int32_t* handle)
{
    return hardware.MapPhysicalMemory(physicalAddress, byteCount, address, handle);
}

int32_t WINAPI UnMapPhysicalMemory(int32_t handle) { return hardware.UnMapPhysicalMemory(handle); }

// Same as the Ex form with unit 1.
int32_t WINAPI ReadFromPhysicalMemory(uint32_t physicalAddress, void* buffer, uint32_t byteCount)
{
    return hardware.ReadPhysicalMemory(physicalAddress, buffer, byteCount, 1);
}

int32_t WINAPI ReadFromPhysicalMemoryEx(uint32_t physicalAddress, void* buffer,
                                                              uint32_t byteCount, uint32_t unit)
{
    return hardware.ReadPhysicalMemory(physicalAddress, buffer, byteCount, unit);
}

int32_t WINAPI WriteToPhysicalMemory(uint32_t physicalAddress, const void* buffer,
                                                           uint32_t byteCount)
{
    return hardware.WritePhysicalMemory(physicalAddress, buffer, byteCount, 1);
}

int32_t WINAPI WriteToPhysicalMemoryEx(uint32_t physicalAddress, const void* buffer,
                                                             uint32_t byteCount, uint32_t unit)
{
    return hardware.WritePhysicalMemory(physicalAddress, buffer, byteCount, unit);
}

} // extern "C"
