// Control exports of the VXI driver library double, for tests. DriverDouble
// reaches them through the handle of the loaded qxvxint.dll.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

class DriverDouble {
public:
    explicit DriverDouble(HMODULE module) : module_(module) {}
    // The copy that the process has loaded (null handle when none).
    static DriverDouble Loaded() { return DriverDouble(GetModuleHandleA("qxvxint.dll")); }

    bool Present() const { return module_ != nullptr; }
    HMODULE Module() const { return module_; }

    // The next `times` calls of the entry return status; times 0: every call.
    void ScriptStatus(const char* entry, int32_t status, int32_t times = 1) const
    {
        Get<void (*)(const char*, int32_t, int32_t)>("QxDblScriptStatus")(entry, status, times);
    }
    int32_t CallCount(const char* entry) const { return Get<int32_t (*)(const char*)>("QxDblCallCount")(entry); }
    // Argument words of the latest call of the entry; empty when none.
    std::vector<uint32_t> LastArgs(const char* entry) const
    {
        uint32_t words[8] = {};
        int32_t n = Get<int32_t (*)(const char*, uint32_t*)>("QxDblLastArgs")(entry, words);
        return n < 0 ? std::vector<uint32_t>{} : std::vector<uint32_t>(words, words + n);
    }
    struct Call {
        std::string entry;
        std::vector<uint32_t> args;
        DWORD thread = 0;
    };
    std::vector<Call> CallLog() const
    {
        auto at = Get<int32_t (*)(int32_t, char*, int32_t, uint32_t*, uint32_t*)>("QxDblCallAt");
        int32_t size = Get<int32_t (*)()>("QxDblCallLogSize")();
        std::vector<Call> log;
        for (int32_t i = 0; i < size; ++i) {
            char name[64];
            uint32_t words[8] = {};
            uint32_t thread = 0;
            int32_t n = at(i, name, sizeof name, words, &thread);
            if (n >= 0)
                log.push_back({name, std::vector<uint32_t>(words, words + n), thread});
        }
        return log;
    }
    // At the nth call from now of the entry, fn(context) runs on the calling thread first.
    void HookCall(const char* entry, int32_t nth, void (*fn)(void*), void* context) const
    {
        Get<void (*)(const char*, int32_t, void (*)(void*), void*)>("QxDblHookCall")(entry, nth, fn, context);
    }
    void Reset() const { Get<void (*)()>("QxDblReset")(); }
    bool IsOpen() const { return Get<int32_t (*)()>("QxDblIsOpen")() != 0; }
    DWORD DeliveryThreadId() const { return Get<uint32_t (*)()>("QxDblDeliveryThreadId")(); }
    uint32_t Handler(int32_t type) const { return Get<uint32_t (*)(int32_t)>("QxDblHandler")(type); }
    int32_t BusErrorCounter() const { return Get<int32_t (*)()>("QxDblBusErrorCounter")(); }
    void SetBusErrorCounter(int32_t value) const { Get<void (*)(int32_t)>("QxDblSetBusErrorCounter")(value); }

    // Raises an event on the delivery thread; with wait, returns after the
    // handler returned: 1 delivered, 0 no handler; -1 driver not open, -2 time-out.
    int32_t Raise(int32_t type, uint32_t a1 = 0, uint32_t a2 = 0, uint32_t a3 = 0, bool wait = true) const
    {
        return Get<int32_t (*)(int32_t, uint32_t, uint32_t, uint32_t, int32_t)>("QxDblRaise")(type, a1, a2, a3, wait);
    }
    // Producer threads: thread p raises perThread events (p, n mod 16, n).
    int32_t StartProducers(int32_t type, int32_t threads, int32_t perThread, int32_t credit) const
    {
        return Get<int32_t (*)(int32_t, int32_t, int32_t, int32_t)>("QxDblStartProducers")(type, threads, perThread, credit);
    }
    void GrantCredit(int32_t units) const { Get<void (*)(int32_t)>("QxDblGrantCredit")(units); }
    bool JoinProducers(int32_t timeoutMs) const { return Get<int32_t (*)(int32_t)>("QxDblJoinProducers")(timeoutMs) != 0; }
    int32_t Undelivered() const { return Get<int32_t (*)()>("QxDblUndelivered")(); }

private:
    template <typename Fn>
    Fn Get(const char* name) const
    {
        FARPROC fn = module_ ? GetProcAddress(module_, name) : nullptr;
        if (!fn) {
            std::fprintf(stderr, "driver double lacks %s\n", name);
            std::abort();
        }
        return reinterpret_cast<Fn>(reinterpret_cast<void*>(fn));
    }
    HMODULE module_;
};
