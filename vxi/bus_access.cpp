// Address mapping under the mapping lock, and single bus reads and writes
// judged by the driver's bus-error counter.
#include "locks.h"
#include "wrapper.h"

using namespace zwvxi;

namespace {

constexpr char kMapSource[] = "MapVXIAddress";

struct Mapping {
    bool mapped;       // false: the mapping lock is missing and nothing was called
    int16_t status;
    uint32_t address;
};

Mapping MapWindow(int16_t accessParms, int32_t address, int32_t timeout, int32_t* window, int32_t size)
{
    MutexGuard guard(LockId::Map);
    if (!guard)
        return {false, kLockFailed, 0};
    // The driver writes its status through the last word; it starts as the
    // size call's status. Room for a 32-bit write, of which 16 bits count.
    int32_t status = DriverStatus(CallDriver<Entry::MapVXIAddressSize>(size));
    uint32_t mapped = CallDriver<Entry::MapVXIAddress>(static_cast<int32_t>(accessParms), address, timeout,
                                                       Word(window), Word(&status));
    return {true, DriverStatus(static_cast<uint32_t>(status)), mapped};
}

int16_t WindowRange(int32_t window, void* start, void* end, HostErrorCluster* cluster)
{
    int16_t status = DriverStatus(CallDriver<Entry::GetWindowRange>(window, Word(start), Word(end)));
    return ReportStatus(status, kMappingGroup, "GetWindowRange", cluster);
}

// Runs one bus access: -1 when the bus-error counter moved during it (or
// the driver's globals are unknown, so nothing is called), else 0. The
// driver's own status is not used.
template <typename Access>
int16_t JudgedByBusErrors(Access access)
{
    volatile long* counter = BusErrorCounter();
    if (!counter)
        return -1;
    long before = *counter;
    access();
    return *counter != before ? -1 : 0;
}

} // namespace

extern "C" int16_t __cdecl fMapVXIAddress(const int16_t* accessParms, const int32_t* address, const int32_t* timeout,
                                          int32_t* window, int32_t* mapped, const int32_t* size, void* rangeStart,
                                          void* rangeEnd, HostErrorCluster* cluster)
{
    int16_t ensured;
    if (!EnsureAndProceed(cluster, ensured))
        return ensured;
    Mapping mapping = MapWindow(*accessParms, *address, *timeout, window, *size);
    if (mapping.mapped)
        *mapped = static_cast<int32_t>(mapping.address);
    ReportStatus(mapping.status, kMappingGroup, kMapSource, cluster);
    if (cluster->status || mapping.status < 0 || !mapping.mapped)
        return mapping.status;
    int16_t status = WindowRange(*window, rangeStart, rangeEnd, cluster);
    return ReportStatus(status, kMappingGroup, kMapSource, cluster);
}

extern "C" int16_t __cdecl fVXIpeek(const int32_t* address, const int16_t* width, void* value,
                                    HostErrorCluster* cluster)
{
    int16_t ensured;
    if (!EnsureAndProceed(cluster, ensured))
        return ensured;
    return JudgedByBusErrors([&] {
        CallDriver<Entry::VXIpeek>(*address, static_cast<int32_t>(*width), Word(value));
    });
}

extern "C" int16_t __cdecl fVXIpoke(const int32_t* address, const int16_t* width, const int32_t* value,
                                    HostErrorCluster* cluster)
{
    int16_t ensured;
    if (!EnsureAndProceed(cluster, ensured))
        return ensured;
    int16_t status = JudgedByBusErrors([&] {
        CallDriver<Entry::VXIpoke>(*address, static_cast<int32_t>(*width), *value);
    });
    return ReportStatus(status, kMappingGroup, "VXIpoke", cluster);
}
