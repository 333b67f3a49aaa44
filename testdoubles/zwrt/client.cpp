// The engine client of the engine double: InitUIThreadClient starts a thread
// that stores the client handle later, as the engine does; tests can hold it
// back, make the start fail or make the client answer "not ready".
#include "double_state.h"
#include "zwrt_api.h"

#include <windows.h>

#include <atomic>

namespace {

struct ClientState {
    HANDLE release = CreateEventA(nullptr, TRUE, TRUE, nullptr); // set: the thread may store
    std::atomic<int32_t> initResult{0};
    std::atomic<int32_t> readyResult{0};
    std::atomic<int32_t> live{0};
    std::atomic<int32_t> stored{0};
};

// Where the thread stores the handle; the module that holds that place
// stays loaded until the store is done.
struct PendingStore {
    HostClient volatile* target;
    HMODULE targetModule;
};

ClientState& TheClient()
{
    static ClientState state;
    return state;
}

int g_clientToken;

DWORD WINAPI ClientThread(void* parameter)
{
    auto pending = static_cast<PendingStore*>(parameter);
    WaitForSingleObject(TheClient().release, INFINITE);
    *pending->target = &g_clientToken;
    ++TheClient().stored;
    if (pending->targetModule)
        FreeLibrary(pending->targetModule);
    delete pending;
    HMODULE self = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCSTR>(&ClientThread), &self);
    FreeLibraryAndExitThread(self, 0);
}

} // namespace

ZWDBL_EXPORT MgErr InitUIThreadClient(HostClient* client, const char* moduleName)
{
    zwdbl::Enter("InitUIThreadClient");
    if (!client || !moduleName)
        return zwdbl::kArgErr;
    if (int32_t err = TheClient().initResult)
        return err;
    // The thread keeps the engine loaded until it has stored the handle.
    HMODULE self = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCSTR>(&ClientThread), &self);
    auto pending = new PendingStore{client, nullptr};
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS, reinterpret_cast<LPCSTR>(client),
                       &pending->targetModule);
    HANDLE thread = CreateThread(nullptr, 0, ClientThread, pending, 0, nullptr);
    if (!thread) {
        if (pending->targetModule)
            FreeLibrary(pending->targetModule);
        delete pending;
        FreeLibrary(self);
        return zwdbl::kFullErr;
    }
    CloseHandle(thread);
    ++TheClient().live;
    return 0;
}

ZWDBL_EXPORT MgErr InitZWClient(HostClient*)
{
    zwdbl::Enter("InitZWClient");
    return zwdbl::kArgErr;
}

ZWDBL_EXPORT MgErr WaitZWClientReady(HostClient client)
{
    zwdbl::Enter("WaitZWClientReady");
    if (client != &g_clientToken)
        return zwdbl::kArgErr;
    return TheClient().readyResult;
}

ZWDBL_EXPORT MgErr UninitZWClient(HostClient client)
{
    zwdbl::Enter("UninitZWClient");
    if (client != &g_clientToken)
        return zwdbl::kArgErr;
    --TheClient().live;
    return 0;
}

// Controls: hold (1) or release (0) the storing of the client handle.
ZWDBL_EXPORT void ZwDblHoldClient(int32_t hold)
{
    if (hold)
        ResetEvent(TheClient().release);
    else
        SetEvent(TheClient().release);
}
ZWDBL_EXPORT void ZwDblClientResults(int32_t initResult, int32_t readyResult)
{
    TheClient().initResult = initResult;
    TheClient().readyResult = readyResult;
}
ZWDBL_EXPORT int32_t ZwDblLiveClients() { return TheClient().live; }
// Client handles stored so far.
ZWDBL_EXPORT int32_t ZwDblStoredClients() { return TheClient().stored; }
