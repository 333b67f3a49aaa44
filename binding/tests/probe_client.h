// Loads the probe module and hands out its entry points with the engine
// functions' own signatures.
#pragma once

#include "host_binding.h"
#include "zwrt_api.h"
#include "zwtest.h"

#include <windows.h>

namespace probe {

using StrLenFn = int32_t (*)(const uint8_t*);
using MoveBlockFn = void (*)(const void*, void*, int32_t);
using LStrPrintfFn = MgErr (*)(HostStringHandle, const char*, ...);
using SPrintfFn = int32_t (*)(char*, const char*, ...);
using DBPrintfFn = int32_t (*)(const char*, ...);
using DSNewHandleFn = HostHandle (*)(int32_t);
using DSDisposeHandleFn = MgErr (*)(HostHandle);
using Echo64Fn = int64_t (*)(int64_t, int32_t);
using ScaleFn = double (*)(double, int32_t, float);
using SetModuleFn = void (*)(HMODULE);

// The module is never freed, so entry points and slots outlive the Probe, and several Probes in
// one process share the same slots.
struct Probe {
    HMODULE module = nullptr;

    bool Load()
    {
        module = LoadLibraryA("zwbindprobe.dll");
        return module != nullptr;
    }
    // Gives null for a name that is not in the probe module's table. Fetching an entry point does
    // not bind it; the first call does.
    void* Entry(const char* name) const
    {
        auto fn = zwtest::ProcAs<void* (*)(const char*)>(module, "ProbeEntry");
        return fn ? fn(name) : nullptr;
    }
    // Points at the live record in the module, so its slot shows whether the function is bound
    // yet.
    HostImportRecord* Record(const char* name) const
    {
        auto fn = zwtest::ProcAs<HostImportRecord* (*)(const char*)>(module, "ProbeRecord");
        return fn ? fn(name) : nullptr;
    }
    // The cast is unchecked: Fn must match the engine function's signature.
    template <typename Fn>
    Fn As(const char* name) const
    {
        return reinterpret_cast<Fn>(Entry(name));
    }
    // Affects only slots that are still empty.
    void SetEngine(HMODULE engine) const
    {
        zwtest::ProcAs<SetModuleFn>(module, "SetZWRTModule")(engine);
    }
};

} // namespace probe
