// The module's state and operations: platform detection, the device
// channels, ports, physical memory, the mapping tables, interrupts and task
// switching. The exports of the module forward to one instance; tests of
// the core make their own with channels of their own.
#pragma once

#include "device_channel.h"
#include "port_io.h"
#include "toolbox.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <optional>

namespace hbr {

// Also the value before Start. An unrecognised platform keeps it and follows the NT route, since
// the routing asks only whether this is 9x.
constexpr int32_t kPlatformOther = 0;
constexpr int32_t kPlatformWindows9x = 1;
constexpr int32_t kPlatformWindowsNt = 2;

class HardwareAccess {
public:
    // Both channels are held by reference and must outlive the object; the port routines are
    // copied.
    HardwareAccess(DeviceChannel& nt, DeviceChannel& vxd, const PortRoutines& ports = kProcessorPorts);
    HardwareAccess(const HardwareAccess&) = delete;
    HardwareAccess& operator=(const HardwareAccess&) = delete;

    // Process attach. version is null when the system gave none; false
    // means that the library must refuse to load.
    bool Start(const OSVERSIONINFOA* version);
    // Process detach.
    void Stop();

    int32_t PlatformKind() const { return platform_; }
    // 1 or 0 for the driver that belongs to the detected platform.
    int32_t DriverLoaded() const;
    int32_t VxdLoaded() const;

    uint8_t Inp(uint16_t port);
    uint16_t Inpw(uint16_t port);
    uint32_t Inpd(uint16_t port);
    uint8_t Outp(uint16_t port, uint8_t value);
    uint16_t Outpw(uint16_t port, uint16_t value);
    uint32_t Outpd(uint16_t port, uint32_t value);

    // unit is 1, 2 or 4 and must divide byteCount. Returns 1 on success and 0 on failure.
    int32_t ReadPhysicalMemory(uint32_t physicalAddress, void* buffer, uint32_t byteCount, uint32_t unit);
    int32_t WritePhysicalMemory(uint32_t physicalAddress, const void* buffer, uint32_t byteCount, uint32_t unit);

    // On success returns 1 and fills both *address and *handle; the handle, not the address, is
    // what UnMapPhysicalMemory takes.
    int32_t MapPhysicalMemory(uint32_t physicalAddress, uint32_t byteCount, void** address, int32_t* handle);
    int32_t UnMapPhysicalMemory(int32_t handle);
    void UnmapAllPhysicalMemory();
    void UnmapAllPhysicalMemory95();

    void DisableInterrupts();
    void EnableInterrupts();
    uint32_t GetInterruptState() const;

    int32_t DisableTaskSwitchingKeys95();
    int32_t EnableTaskSwitchingKeys95();
    int32_t RegisterTaskSwitchHotKeys();
    int32_t UnregisterTaskSwitchHotKeys();

    // Descriptions of the port and memory operations (hardware_access.cpp).
    struct PortPath;
    struct MemoryPath;

private:
    // live never exceeds the number of slots in list; when it is smaller, the difference is the
    // number of empty slots that PlaceRecord can reuse.
    struct MappingTable {
        // Atomic because it is tested for null before the lock is taken; its contents are used
        // under the lock.
        std::atomic<toolbox::ItemList> list{nullptr};
        // Records in use, changed only under the lock.
        int32_t live = 0;
    };
    bool OnWindows9x() const { return platform_ == kPlatformWindows9x; }
    int32_t OpenNtDriver();
    int32_t CloseNtDriver();
    int32_t OpenVxd();
    int32_t CloseVxd();

    bool Send(DeviceChannel& channel, uint32_t code, const void* in, uint32_t inSize, void* out, uint32_t outSize);
    // Like Send, but writes failureText to the debugger when the request fails.
    bool SendOrReport(DeviceChannel& channel, uint32_t code, const void* in, uint32_t inSize, void* out,
                      uint32_t outSize, const char* failureText);

    uint32_t PortRead(const PortPath& path, uint16_t port);
    uint32_t PortWrite(const PortPath& path, uint16_t port, uint32_t value);

    bool MemoryAvailable(const MemoryPath& path) const;
    // Holds a value when the call must end at once with that result, and nothing when the request
    // should be sent.
    std::optional<int32_t> EarlyMemoryResult(const MemoryPath& path, const void* buffer, uint32_t byteCount,
                                             uint32_t unit) const;
    int32_t ReadPhysical(const MemoryPath& path, uint32_t physicalAddress, void* buffer, uint32_t byteCount,
                         uint32_t unit);
    int32_t WritePhysical(const MemoryPath& path, uint32_t physicalAddress, const void* buffer, uint32_t byteCount,
                          uint32_t unit);

    bool EnsureTable(MappingTable& table);
    // The caller holds the lock and raises live itself after a nonzero result, whereas ReleaseSlot
    // lowers it.
    int32_t PlaceRecord(MappingTable& table, void* record);
    void* RecordAt(MappingTable& table, int32_t slot);
    void ReleaseSlot(MappingTable& table, int32_t slot);
    bool ReleaseMapping(const MappingTable& table, const void* record);
    // Takes over a mapping the device has just made: on false it has already asked the device to
    // release it, so the caller must not do so again.
    bool KeepMapping(MappingTable& table, uint32_t address, uint32_t pageCount, int32_t* handle);
    int32_t Unmap(MappingTable& table, int32_t handle);
    void UnmapAll(MappingTable& table);
    int32_t MapPhysicalMemory95(uint32_t physicalAddress, uint32_t byteCount, void** address, int32_t* handle);
    int32_t UnMapPhysicalMemory95(int32_t handle);
    bool NtUnmapRequest(uint32_t address);
    bool VxdUnmapRequest(uint32_t linearAddress, uint32_t pageCount);

    DeviceChannel& nt_;
    DeviceChannel& vxd_;
    PortRoutines ports_;

    int32_t platform_ = kPlatformOther;
    // Stays 0 until an open attempt fails, so it says nothing before Start has run.
    int32_t ntOpenFailed_ = 0;
    // Starts at 1 and is cleared only when the VxD accepts its initialise request.
    int32_t vxdNotLoaded_ = 1;
    // True from Start to Stop while lock_ is initialised; lets Stop run harmlessly after a refused
    // Start or a second time.
    bool lockReady_ = false;
    // One lock serves both tables.
    CRITICAL_SECTION lock_{};
    MappingTable ntTable_;
    MappingTable vxdTable_;
    // Keeps DisableTaskSwitchingKeys95 from sending its request again once it has succeeded.
    int32_t taskKeysDisabled_ = 0;
    int32_t hotKeysRegistered_ = 0;
};

} // namespace hbr
