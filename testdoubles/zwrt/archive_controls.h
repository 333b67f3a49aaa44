// Controls of the engine double's archive side and client, for tests;
// reached through the module handle of one copy of the double.
#pragma once

#include <windows.h>
#include <cstdint>

class ArchiveDouble {
public:
    explicit ArchiveDouble(HMODULE module) : module_(module) {}
    int32_t OpenArchives() const { return Call<int32_t (*)()>("ZwDblOpenArchives")(); }
    void HoldClient(bool hold) const { Call<void (*)(int32_t)>("ZwDblHoldClient")(hold ? 1 : 0); }
    void ClientResults(int32_t init, int32_t ready) const
    {
        Call<void (*)(int32_t, int32_t)>("ZwDblClientResults")(init, ready);
    }
    int32_t LiveClients() const { return Call<int32_t (*)()>("ZwDblLiveClients")(); }
    int32_t StoredClients() const { return Call<int32_t (*)()>("ZwDblStoredClients")(); }
    // Waits until the engine's client thread has stored count handles.
    bool WaitStoredClients(int32_t count) const
    {
        for (int i = 0; i < 2000 && StoredClients() < count; ++i)
            Sleep(10);
        return StoredClients() >= count;
    }

private:
    template <typename Fn>
    Fn Call(const char* name) const
    {
        return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module_, name)));
    }
    HMODULE module_;
};
