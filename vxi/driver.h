// The VXI driver library, bound by name on first use: its entry table, the
// load state, and one forwarder per called entry (CallDriver<Entry::X>).
#pragma once

#include <cstdint>
#include <type_traits>

namespace zwvxi {

enum class Entry : int {
#define VXI_STATUS(name, words) name,
#define VXI_VALUE(name, words) name,
#define VXI_BOUND(name) name,
#include "driver_entries.inc"
#undef VXI_STATUS
#undef VXI_VALUE
#undef VXI_BOUND
    Count
};

constexpr int kEntryCount = static_cast<int>(Entry::Count);

// Argument words of each entry (-1 for entries that are never called).
constexpr int kEntryWords[] = {
#define VXI_STATUS(name, words) words,
#define VXI_VALUE(name, words) words,
#define VXI_BOUND(name) -1,
#include "driver_entries.inc"
#undef VXI_STATUS
#undef VXI_VALUE
#undef VXI_BOUND
};

// Entries whose whole result is a value rather than a status.
constexpr bool kEntryGivesValue[] = {
#define VXI_STATUS(name, words) false,
#define VXI_VALUE(name, words) true,
#define VXI_BOUND(name) false,
#include "driver_entries.inc"
#undef VXI_STATUS
#undef VXI_VALUE
#undef VXI_BOUND
};

// States of the driver load.
constexpr int16_t kLoadNotTried = 37;
constexpr int16_t kDriverMissing = -32768;
constexpr int16_t kLockFailed = 40;

// The driver status in an entry's 32-bit result: its low 16 bits, signed.
inline int16_t DriverStatus(uint32_t result)
{
    return static_cast<int16_t>(result & 0xFFFF);
}

template <typename T>
uint32_t Word(T* pointer)
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer));
}

int16_t DriverLoadStatus();
void SetDriverLoadStatus(int16_t status);

// Loads "qxvxint.dll" and binds every entry, unless a racing call already
// did; the caller holds the library lock. Returns the new load status.
int16_t LoadVXIdriver();

// The bound address of an entry; null while the driver is not loaded or
// when the driver library lacks the entry.
void* DriverEntry(Entry entry);

// The forwarder of an entry: its argument words, unchanged and in order.
// An entry that is not bound is not called: a status entry then gives the
// driver-missing status, a value entry 0.
template <Entry E, typename... Words>
uint32_t CallDriver(Words... words)
{
    static_assert(kEntryWords[static_cast<int>(E)] == static_cast<int>(sizeof...(Words)),
                  "an entry is called with its own number of argument words");
    using Fn = uint32_t(__stdcall*)(std::conditional_t<true, uint32_t, Words>...);
    void* address = DriverEntry(E);
    if (!address)
        return kEntryGivesValue[static_cast<int>(E)] ? 0u : static_cast<uint16_t>(kDriverMissing);
    return reinterpret_cast<Fn>(address)(static_cast<uint32_t>(words)...);
}

} // namespace zwvxi
