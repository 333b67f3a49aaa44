/*
 * Creates the critical sections once, guarded by an atomic state that runs from kNone through
 * kCreating to kCreated. Guards enter a section only in the last state; destruction returns to
 * kNone.
 */
#include "locks.h"

#include <windows.h>

#include <atomic>

namespace zwvxi {
namespace {

constexpr int kLocks = static_cast<int>(LockId::Count);

enum : int { kNone, kCreating, kCreated };

CRITICAL_SECTION g_sections[kLocks];
// kCreated publishes the sections; racing first calls wait while one of
// them creates all three.
std::atomic<int> g_state{kNone};

bool InitSections()
{
    for (int i = 0; i < kLocks; ++i) {
        if (!InitializeCriticalSectionAndSpinCount(&g_sections[i], 0)) {
            // If section 2 fails, i steps through 1 and 0, deleting just the sections that were
            // initialized.
            while (i-- > 0)
                DeleteCriticalSection(&g_sections[i]);
            return false;
        }
    }
    return true;
}

} // namespace

bool CreateLocks()
{
    for (;;) {
        int state = g_state.load(std::memory_order_acquire);
        if (state == kCreated)
            return true;
        // One thread wins this exchange and creates; the others yield and read the state again.
        if (state == kNone && g_state.compare_exchange_strong(state, kCreating)) {
            bool created = InitSections();
            // The release store pairs with the acquire loads, so whoever sees kCreated also sees
            // initialized sections.
            g_state.store(created ? kCreated : kNone, std::memory_order_release);
            return created;   // a failed creation is tried again by the next call
        }
        Sleep(0);
    }
}

void DestroyLocks()
{
    int created = kCreated;
    // Deletes nothing unless creation had finished, and a repeated call finds kNone.
    if (g_state.compare_exchange_strong(created, kNone))
        for (CRITICAL_SECTION& section : g_sections)
            DeleteCriticalSection(&section);
}

MutexGuard::MutexGuard(LockId id)
{
    if (g_state.load(std::memory_order_acquire) != kCreated)
        return;
    CRITICAL_SECTION* section = &g_sections[static_cast<int>(id)];
    EnterCriticalSection(section);
    held_ = section;
}

MutexGuard::~MutexGuard()
{
    if (held_)
        LeaveCriticalSection(static_cast<CRITICAL_SECTION*>(held_));
}

} // namespace zwvxi
