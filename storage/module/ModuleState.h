// The state of the loaded library: the module lock, the open count, the
// environment holder, the storage serial counter, and the live refnum
// handles of both kinds.
#pragma once

#include "InterfaceRef.h"
#include "Refnums.h"
#include "stq_interface.h"

#include <windows.h>

#include <cstdint>
#include <set>

namespace zwstorage {

class ModuleState {
public:
    ModuleState() { InitializeCriticalSection(&lock_); }
    ~ModuleState() { DeleteCriticalSection(&lock_); }
    ModuleState(const ModuleState&) = delete;
    ModuleState& operator=(const ModuleState&) = delete;

    CRITICAL_SECTION& lock() { return lock_; }

    int32_t openCount = 0;
    qx::stq::InterfaceRef<qx::stq::Environment> environment;
    int32_t storageSerial = 0;
    // Handles that this library made and has not freed, by kind; a handle
    // counts as a refnum of a kind only while it is listed here and the
    // engine still accepts it.
    std::set<DataObjRefnum> liveDataObjs;
    std::set<StorageRefnum> liveStorages;

private:
    CRITICAL_SECTION lock_;
};

ModuleState& State();

// The module lock (recursive) for the holder's lifetime.
class ModuleLock {
public:
    ModuleLock() { EnterCriticalSection(&State().lock()); }
    ~ModuleLock() { LeaveCriticalSection(&State().lock()); }
    ModuleLock(const ModuleLock&) = delete;
    ModuleLock& operator=(const ModuleLock&) = delete;
};

// One refnum less; when none is left, the environment is released and the
// use of the storage-interface library ends.
void CountDown();

// Library unload. At process termination nothing outside this module is
// called: what is still held is left to the ending process.
void ShutdownModule(bool processEnding);

} // namespace zwstorage
