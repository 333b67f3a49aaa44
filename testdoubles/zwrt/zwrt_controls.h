// Control exports of the engine double, for tests. Every copy of the double
// (zwrt.dll, or an executable that links it) has its own state; EngineDouble
// reaches the controls of one copy through its module handle.
#pragma once

#include <windows.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

extern "C" {
typedef int32_t (*ZwDblCallCountFn)(const char* service);
typedef void (*ZwDblFailCallFn)(const char* service, int32_t nth);
typedef void (*ZwDblHookCallFn)(const char* service, int32_t nth, void (*fn)(void*), void* context);
typedef void (*ZwDblResetFn)(void);
typedef int32_t (*ZwDblCountFn)(void);
typedef int32_t (*ZwDblDebugTextFn)(char* buffer, int32_t size);
typedef int32_t (*ZwDblEndProgramFn)(void);
typedef int32_t (*ZwDblWaitOccurFn)(int32_t occurrence, int32_t count, int32_t timeoutMs);
typedef int32_t (*ZwDblOccurCountFn)(int32_t occurrence);
}

class EngineDouble {
public:
    explicit EngineDouble(HMODULE module) : module_(module) {}

    // Calls of a service so far (every engine function counts itself).
    int32_t CallCount(const char* service) const { return Get<ZwDblCallCountFn>("ZwDblCallCount")(service); }
    // The nth call from now of the service fails as it would without memory.
    void FailCall(const char* service, int32_t nth) const { Get<ZwDblFailCallFn>("ZwDblFailCall")(service, nth); }
    // At the nth call from now of the service, fn(context) runs on the calling
    // thread before the service does its work.
    void HookCall(const char* service, int32_t nth, void (*fn)(void*), void* context) const
    {
        Get<ZwDblHookCallFn>("ZwDblHookCall")(service, nth, fn, context);
    }
    // Forgets counts, failures, hooks, debug text, cleanup registrations and occurrences;
    // live blocks stay live.
    void Reset() const { Get<ZwDblResetFn>("ZwDblReset")(); }
    int32_t LiveHandles() const { return Get<ZwDblCountFn>("ZwDblLiveHandles")(); }
    int32_t LivePointers() const { return Get<ZwDblCountFn>("ZwDblLivePointers")(); }
    // Frees of dead or unknown handles and blocks.
    int32_t BadFrees() const { return Get<ZwDblCountFn>("ZwDblBadFrees")(); }
    // Everything written with DBPrintf since the last reset.
    std::string DebugText() const
    {
        auto fn = Get<ZwDblDebugTextFn>("ZwDblDebugText");
        std::string text(static_cast<size_t>(fn(nullptr, 0)), '\0');
        fn(text.data(), static_cast<int32_t>(text.size() + 1));
        return text;
    }
    // Ends the running program: calls every registered cleanup procedure.
    int32_t EndProgram() const { return Get<ZwDblEndProgramFn>("ZwDblEndProgram")(); }
    bool WaitOccur(int32_t occurrence, int32_t count, int32_t timeoutMs) const
    {
        return Get<ZwDblWaitOccurFn>("ZwDblWaitOccur")(occurrence, count, timeoutMs) != 0;
    }
    int32_t OccurCount(int32_t occurrence) const { return Get<ZwDblOccurCountFn>("ZwDblOccurCount")(occurrence); }

    HMODULE Module() const { return module_; }

private:
    template <typename Fn>
    Fn Get(const char* name) const
    {
        FARPROC fn = GetProcAddress(module_, name);
        if (!fn) {
            std::fprintf(stderr, "engine double lacks %s\n", name);
            std::abort();
        }
        return reinterpret_cast<Fn>(reinterpret_cast<void*>(fn));
    }
    HMODULE module_;
};
