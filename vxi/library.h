// Library lifetime: the driver load, the references that keep the driver
// side open, the cleanup procedure registered with the engine, and the
// first-reference setup and final release.
#pragma once

#include "error_cluster.h"

#include <cstdint>

namespace zwvxi {

// The step that every export other than fCloseVXIlibrary runs first:
// 0 with the driver loaded and a reference held, -32768 when the driver
// library cannot be loaded, 40 when a lock is missing or the driver side
// could not be opened.
int16_t EnsureVXIlibrary();

// The ensure step and the early-return test that every export runs first:
// true when the export goes on; ensured receives the ensure step's result,
// which the export returns when it stops.
inline bool EnsureAndProceed(const HostErrorCluster* cluster, int16_t& ensured)
{
    ensured = EnsureVXIlibrary();
    return !cluster->status && ensured >= 0;
}

// The driver's global block (null until the driver side was first opened).
uint8_t* DriverGlobals();

// The driver's bus-error counter in its global block (null while the block
// is unknown); a 32-bit word that the bus-error callback increments.
volatile long* BusErrorCounter();

// Process detach by FreeLibrary: drops the registrations and whatever
// references remain.
void DetachLibrary();

// The library's cleanup procedure, registered with the engine.
int32_t VXIcleanupProc(int32_t value);

} // namespace zwvxi

extern "C" {
int16_t __cdecl fInitVXIlibrary(zwvxi::HostErrorCluster* cluster);
int16_t __cdecl fCloseVXIlibrary(zwvxi::HostErrorCluster* cluster);
int16_t __cdecl fGetVersionZWSB(int32_t* version, HostStringHandle text, zwvxi::HostErrorCluster* cluster);
}
