// The library's three locks: library lifetime, address mapping and the event
// queue. Each is an in-process lock of the library's own (no other process
// can reach it), created once, when first found missing; racing first calls
// create one of each kind. They live as long as the library is loaded and
// are never nested. A thread that holds one may take it again.
#pragma once

namespace zwvxi {

enum class LockId { Map, Library, EventQueue, Count };

// Creates the missing locks; false when one cannot be created.
bool CreateLocks();

// Destroys the locks when the library is unloaded and nothing runs in it.
void DestroyLocks();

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
    void* held_ = nullptr;
};

} // namespace zwvxi
