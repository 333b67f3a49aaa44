/*
 * Resolves the driver's entries by name into a table and gives out addresses only while the load
 * status is 0. The loader fills the table first and stores 0 last, so a thread that reads 0 also
 * sees the whole table.
 */
#include "driver.h"

#include <windows.h>

#include <atomic>

namespace zwvxi {
namespace {

// Expanded from the same list as Entry, so a name's position is its enum value.
const char* const kEntryNames[] = {
#define VXI_STATUS(name, words) #name,
#define VXI_VALUE(name, words) #name,
#define VXI_BOUND(name) #name,
#include "driver_entries.inc"
#undef VXI_STATUS
#undef VXI_VALUE
#undef VXI_BOUND
};
static_assert(std::size(kEntryNames) == kEntryCount);

void* g_entries[kEntryCount];
HMODULE g_driverModule = nullptr;   // never released
// Written last, after the table is complete: 0 publishes the table.
std::atomic<int16_t> g_loadStatus{kLoadNotTried};

void BindDriverEntries(HMODULE module)
{
    // A name the library lacks leaves null here and does not fail the load.
    for (int i = 0; i < kEntryCount; ++i)
        g_entries[i] = reinterpret_cast<void*>(GetProcAddress(module, kEntryNames[i]));
}

} // namespace

int16_t DriverLoadStatus()
{
    return g_loadStatus.load(std::memory_order_acquire);
}

void SetDriverLoadStatus(int16_t status)
{
    g_loadStatus.store(status, std::memory_order_release);
}

int16_t LoadVXIdriver()
{
    if (DriverLoadStatus() == 0)
        return 0;
    HMODULE module = LoadLibraryA("qxvxint.dll");
    if (!module) {
        // Not final: only status 0 returns early, so a later call tries again.
        SetDriverLoadStatus(kDriverMissing);
        return kDriverMissing;
    }
    g_driverModule = module;
    BindDriverEntries(module);
    SetDriverLoadStatus(0);
    return 0;
}

void* DriverEntry(Entry entry)
{
    if (DriverLoadStatus() != 0)
        return nullptr;
    return g_entries[static_cast<int>(entry)];
}

} // namespace zwvxi
