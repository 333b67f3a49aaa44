#include "locks.h"

namespace zwvxi {
namespace {

HANDLE volatile g_locks[static_cast<int>(LockId::Count)];

bool CreateLock(LockId id)
{
    HANDLE volatile& slot = g_locks[static_cast<int>(id)];
    if (slot)
        return true;
    HANDLE mutex = CreateMutexA(nullptr, FALSE, nullptr);
    if (!mutex)
        return false;
    if (InterlockedCompareExchangePointer(&slot, mutex, nullptr) != nullptr)
        CloseHandle(mutex);   // a racing call published its own first
    return true;
}

} // namespace

bool CreateLocks()
{
    return CreateLock(LockId::Map) && CreateLock(LockId::Library) && CreateLock(LockId::EventQueue);
}

MutexGuard::MutexGuard(LockId id)
{
    HANDLE mutex = g_locks[static_cast<int>(id)];
    if (!mutex)
        return;
    DWORD result = WaitForSingleObject(mutex, INFINITE);
    if (result == WAIT_OBJECT_0 || result == WAIT_ABANDONED)
        held_ = mutex;
}

MutexGuard::~MutexGuard()
{
    if (held_)
        ReleaseMutex(held_);
}

} // namespace zwvxi
