/*
 * Goes through four setup classes one at a time and asks the class installer to remove the entries
 * whose instance ID passes IsSweptUsbInstanceId. RemoveMatchingUsbDevices supplies the classes;
 * the helper for one class opens an information set, enumerates it by index and issues each
 * removal on that same set. Nothing is reported back: a class that cannot be opened or an ID that
 * cannot be read is skipped.
 */
#include "device_sweep.h"

#include "usb_ids.h"

#include <windows.h>
#include <setupapi.h>

namespace devsweep {

namespace {

// The setup classes searched, in this order.
constexpr GUID kSweptClasses[] = {
    {0xA3330EDF, 0x239D, 0x4206, {0x83, 0x3B, 0x1D, 0x58, 0x95, 0x26, 0x13, 0xD5}}, // the product's own
    {0x4D36E96D, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}}, // Modem
    {0x4D36E978, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}}, // Ports
    {0x36FC9E60, 0xC465, 0x11CF, {0x80, 0x56, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}}, // USB
};

constexpr DWORD kInstanceIdBufferSize = 256;

// A device information set, destroyed when it goes.
class DeviceInfoSet {
public:
    // Without DIGCF_PRESENT the set also lists entries of devices that are unplugged.
    explicit DeviceInfoSet(const GUID& setupClass)
        : set_(SetupDiGetClassDevsA(&setupClass, nullptr, nullptr, DIGCF_PROFILE)) {}
    ~DeviceInfoSet()
    {
        if (set_ != INVALID_HANDLE_VALUE)
            SetupDiDestroyDeviceInfoList(set_);
    }
    // A copy would destroy the same set twice.
    DeviceInfoSet(const DeviceInfoSet&) = delete;
    DeviceInfoSet& operator=(const DeviceInfoSet&) = delete;

    bool Opened() const { return set_ != INVALID_HANDLE_VALUE; }
    HDEVINFO get() const { return set_; }

private:
    HDEVINFO set_;
};

void RemoveMatchingDevicesOfClass(const GUID& setupClass)
{
    DeviceInfoSet set(setupClass);
    if (!set.Opened())
        return;
    // Removed members stay in the set, so the index simply moves on.
    for (DWORD index = 0;; ++index) {
        SP_DEVINFO_DATA device{};
        // SetupAPI rejects the structure unless its size is filled in, and the loop would then end
        // at index 0.
        device.cbSize = sizeof device;
        if (!SetupDiEnumDeviceInfo(set.get(), index, &device))
            return;
        char instanceId[kInstanceIdBufferSize];
        if (!SetupDiGetDeviceInstanceIdA(set.get(), &device, instanceId, kInstanceIdBufferSize, nullptr))
            continue;
        // The result is ignored, so an entry that resists removal does not stop the ones after it.
        if (IsSweptUsbInstanceId(instanceId))
            SetupDiCallClassInstaller(DIF_REMOVE, set.get(), &device);
    }
}

} // namespace

void RemoveMatchingUsbDevices()
{
    for (const GUID& setupClass : kSweptClasses)
        RemoveMatchingDevicesOfClass(setupClass);
}

} // namespace devsweep
