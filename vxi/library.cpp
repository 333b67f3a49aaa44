#include "library.h"

#include "driver.h"
#include "event_queue.h"
#include "host_data.h"
#include "locks.h"
#include "servant_read.h"

#include <windows.h>

#include <atomic>

namespace zwvxi {
namespace {

constexpr int16_t kSetupFailed = 40;
constexpr int32_t kProgramValue = 1;    // registered once per program
constexpr int32_t kReferenceValue = 2;  // gives the program's reference back
constexpr char kInitSource[] = "InitVXIlibrary";
constexpr char kCloseSource[] = "CloseVXIlibrary";
constexpr char kLibraryName[] = "QX-VXI VI Library (Win32)";
constexpr int32_t kLibraryVersion = 0x500;
constexpr int kBusErrorCounterOffset = 40;   // in the driver's global block

// Changed under the library lock; waiters read them without it.
std::atomic<int32_t> g_refCount{0};
bool g_eventQueueReady = false;
std::atomic<uint8_t*> g_globals{nullptr};
// Ensure steps between their registration and the end of their reference
// taking: a caller that finds the registration in place waits only while
// one of them is under way.
std::atomic<int32_t> g_takers{0};
std::atomic<bool> g_everRegistered{false};

int32_t Register(int32_t value, int32_t mode)
{
    if (mode == kHostCleanupRegister && !g_everRegistered.load(std::memory_order_relaxed))
        g_everRegistered = true;
    return RTSetCleanupProc(&VXIcleanupProc, value, mode);
}

int16_t InitDriverAndGlobals()
{
    int16_t status = DriverStatus(CallDriver<Entry::d_InitVXIlibrary>());
    g_globals = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(CallDriver<Entry::GetGlobals>()));
    return status;
}

// First-reference setup, under the library lock. A failure leaves the
// queue not ready and takes no reference.
int16_t OpenDriverSide()
{
    if (events::InitEventQueue() != 0)
        return kSetupFailed;
    g_eventQueueReady = true;
    if (InitDriverAndGlobals() < 0) {
        events::CloseEventQueue();
        g_eventQueueReady = false;
        return kSetupFailed;
    }
    return 0;
}

// Closes the driver side when the last reference goes, under the library
// lock (or the loader's serialisation at detach).
int16_t ReleaseVXIlibrary()
{
    int16_t status = DriverStatus(CallDriver<Entry::d_CloseVXIlibrary>());
    if (g_eventQueueReady) {
        events::CloseEventQueue();
        g_eventQueueReady = false;
    }
    servant::Free(servant::Take());
    return status;
}

int16_t TakeReference()
{
    MutexGuard guard(LockId::Library);
    if (!guard)
        return kSetupFailed;
    if (g_refCount == 0) {
        int16_t status = OpenDriverSide();
        if (status != 0)
            return status;
    }
    ++g_refCount;
    return 0;
}

// Another caller of this program registered first and takes the reference:
// wait for the outcome of that attempt, judged by the count once no attempt
// is under way any more (a failed earlier attempt's flag says nothing about
// the one under way). Ends also when nobody takes one.
int16_t WaitForFirstReference()
{
    for (;;) {
        if (g_refCount > 0)
            return 0;
        if (g_takers == 0)
            return g_refCount > 0 ? 0 : kSetupFailed;
        Sleep(5);
    }
}

int16_t DropExplicitReference()
{
    MutexGuard guard(LockId::Library);
    if (!guard || DriverLoadStatus() != 0 || g_refCount == 0)
        return -1;
    if (--g_refCount > 0)
        return 1;
    return ReleaseVXIlibrary();
}

// The explicit reference of fInitVXIlibrary; loads the driver when needed.
int16_t AddExplicitReference()
{
    MutexGuard guard(LockId::Library);
    if (!guard)
        return kSetupFailed;
    int16_t load = LoadVXIdriver();
    if (load != 0)
        return load;
    if (g_refCount == 0 && OpenDriverSide() != 0)
        return kSetupFailed;
    ++g_refCount;
    return 0;
}

} // namespace

int16_t EnsureVXIlibrary()
{
    if (!CreateLocks()) {
        SetDriverLoadStatus(kLockFailed);
        return kLockFailed;
    }
    if (DriverLoadStatus() != 0) {
        MutexGuard guard(LockId::Library);
        if (!guard)
            return kLockFailed;
        LoadVXIdriver();
    }
    if (int16_t load = DriverLoadStatus(); load != 0)
        return load;

    ++g_takers;
    if (Register(kProgramValue, kHostCleanupRegister) == 0) {
        --g_takers;
        return WaitForFirstReference();
    }
    Register(kReferenceValue, kHostCleanupRegister);
    int16_t status = TakeReference();
    if (status != 0) {
        // Nothing stays registered for a reference that was not taken.
        Register(kReferenceValue, kHostCleanupRemove);
        Register(kProgramValue, kHostCleanupRemove);
    }
    --g_takers;
    return status;
}

uint8_t* DriverGlobals()
{
    return g_globals;
}

volatile long* BusErrorCounter()
{
    uint8_t* globals = DriverGlobals();
    return globals ? reinterpret_cast<volatile long*>(globals + kBusErrorCounterOffset) : nullptr;
}

int32_t VXIcleanupProc(int32_t value)
{
    if (value == kReferenceValue) {
        MutexGuard guard(LockId::Library);
        if (guard && g_refCount != 0 && --g_refCount == 0)
            ReleaseVXIlibrary();
    }
    return 1;
}

void DetachLibrary()
{
    if (g_everRegistered) {
        RTSetCleanupProc(&VXIcleanupProc, kProgramValue, kHostCleanupRemove);
        RTSetCleanupProc(&VXIcleanupProc, kReferenceValue, kHostCleanupRemove);
    }
    if (g_refCount != 0) {
        ReleaseVXIlibrary();
        g_refCount = 0;
    }
    DestroyLocks();
}

} // namespace zwvxi

using namespace zwvxi;

extern "C" int16_t __cdecl fInitVXIlibrary(HostErrorCluster* cluster)
{
    int16_t r = EnsureVXIlibrary();
    if (r < 0) {
        SetErrorCluster(r, 0, kInitSource, cluster);
        return r;
    }
    if (cluster->status)
        return r;
    int16_t status = AddExplicitReference();
    if (status < 0) {
        SetErrorCluster(status, 0, kInitSource, cluster);
        return status;
    }
    if (status != 0)
        return status;
    Register(kProgramValue, kHostCleanupRegister);
    SetErrorCluster(0, 0, kInitSource, cluster);
    return 0;
}

extern "C" int16_t __cdecl fCloseVXIlibrary(HostErrorCluster* cluster)
{
    if (cluster->status && SourceIs(cluster, kInitSource))
        return 0;   // the failed fInitVXIlibrary took no reference
    bool incomingError = cluster->status != 0;
    int16_t result = DropExplicitReference();
    if (!incomingError)
        SetErrorCluster(result, 1, kCloseSource, cluster);
    return result;
}

extern "C" int16_t __cdecl fGetVersionZWSB(int32_t* version, HostStringHandle text, HostErrorCluster* cluster)
{
    int16_t r = EnsureVXIlibrary();
    if (r < 0 || cluster->status)
        return r;
    int32_t n = StrLen(reinterpret_cast<const uint8_t*>(kLibraryName));
    WriteHostString(text, kLibraryName, n);
    *version = kLibraryVersion;
    return 0;
}
