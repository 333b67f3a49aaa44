// Locating, checking and binding the run-time engine, the engine client,
// and the archive lock that every engine operation of the extension follows.
#pragma once

#include <windows.h>

#include "zwrt_api.h"

namespace zwshell {

constexpr char kRequiredVersion[] = "7.1";
constexpr DWORD kNoEngineFound = 1157; // ERROR_DLL_NOT_FOUND
constexpr DWORD kEngineVersionMismatch = 4;
constexpr DWORD kEngineFunctionMissing = 1114;

DWORD FindRuntimeDll(const char* fileName, HMODULE* moduleOut, char* pathOut, size_t pathSize, const char* version);
bool RuntimeVersionMatches(HMODULE module, const char* version);
HMODULE FindLoadedRuntime(const char* moduleName, const char* version);
DWORD BindRuntime();
bool BindHostFunctions(HMODULE module);
// Releases the client and the engine module (process detach).
void ReleaseRuntime();
HMODULE EngineModule();

// 0 when the engine client is ready for an operation; nonzero when it is
// not, or when its handle has not come within kClientWaitMs.
constexpr DWORD kClientWaitMs = 5000;
constexpr DWORD kClientPollMs = 10;
int32_t WaitHostClient();

void InitArchiveLock();
void DeleteArchiveLock();
void EnterArchiveLock();
void LeaveArchiveLock();

MgErr OpenArchiveLocked(HostPath path, HostArchive* archive, int32_t readOnly);
// Closes the archive (changes are written back then) and leaves the lock;
// the engine's result of the close.
MgErr CloseArchiveUnlocked(HostArchive archive);

// Holds ArchiveLock for one scope.
class ArchiveLockScope {
public:
    ArchiveLockScope() { EnterArchiveLock(); }
    ~ArchiveLockScope() { LeaveArchiveLock(); }
    ArchiveLockScope(const ArchiveLockScope&) = delete;
    ArchiveLockScope& operator=(const ArchiveLockScope&) = delete;
};

} // namespace zwshell
