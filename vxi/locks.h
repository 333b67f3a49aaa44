// The library's three Windows mutexes: library lifetime, address mapping and
// the event queue. Each is created once, when first found missing, and
// published atomically, so that racing first calls create one of each kind.
// They live as long as the library can be called and are never nested.
#pragma once

#include <windows.h>

namespace zwvxi {

enum class LockId { Map, Library, EventQueue, Count };

// Creates the missing locks; false when one cannot be created.
bool CreateLocks();

// Holds one lock for its lifetime; a lock that does not exist is not held
// (test with the bool conversion) and nothing waits on it.
class MutexGuard {
public:
    explicit MutexGuard(LockId id);
    ~MutexGuard();
    MutexGuard(const MutexGuard&) = delete;
    MutexGuard& operator=(const MutexGuard&) = delete;
    explicit operator bool() const { return held_ != nullptr; }

private:
    HANDLE held_ = nullptr;
};

} // namespace zwvxi
