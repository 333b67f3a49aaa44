/*
 * Models the locks as hold counts: a guard raises its lock's count and lowers it again when it
 * goes.
 */
#include "native_locks.h"

#include "fuzz_check.h"
#include "locks.h"

namespace nativelocks {
namespace {

constexpr int kLocks = static_cast<int>(zwvxi::LockId::Count);

bool failCreation = false;
bool created = false;
int holds[kLocks] = {};

} // namespace

void FailCreation(bool fail) { failCreation = fail; }

bool Held()
{
    for (int n : holds)
        if (n > 0)
            return true;
    return false;
}

} // namespace nativelocks

namespace zwvxi {

using namespace nativelocks;

bool CreateLocks()
{
    // A requested failure affects only locks that do not exist yet.
    if (!created && !failCreation)
        created = true;
    return created;
}

void DestroyLocks()
{
    FUZZ_CHECK(!Held());   // nothing runs in the library
    created = false;
}

MutexGuard::MutexGuard(LockId id)
{
    // held_ stays null here, so the destructor leaves the counts alone.
    if (!created)
        return;
    int taken = static_cast<int>(id);
    // The lock's own count may be above 0, as a holder may take it again.
    for (int i = 0; i < kLocks; ++i)
        FUZZ_CHECK(i == taken || holds[i] == 0);
    ++holds[taken];
    held_ = &holds[taken];
}

MutexGuard::~MutexGuard()
{
    if (held_)
        --*static_cast<int*>(held_);
}

} // namespace zwvxi
