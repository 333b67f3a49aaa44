// Controls of the VxD stand-in "hbr95vxd.vxd", for tests that load it into
// their own process (Wine loads the VxD there too).
#pragma once

#include <windows.h>

#include <cstdint>

namespace vxdstandin {

constexpr uint32_t kMaxLoggedBytes = 64;

// One request as the VxD received it.
struct LoggedRequest {
    uint32_t code;
    uint32_t inSize;
    uint8_t in[kMaxLoggedBytes]; // the first bytes of the input
    uint32_t outSize;
    uint32_t hadOutBuffer;       // 1 when an output buffer was passed
    uint32_t hadReturnedCount;   // 1 when a bytes-returned pointer was passed
    uint32_t answer;             // the u32 that a map request returned
    uint32_t succeeded;
};

using ResetFn = void(__stdcall*)();
using FailCodeFn = void(__stdcall*)(uint32_t code, uint32_t fail);
using LogCountFn = uint32_t(__stdcall*)();
using LogEntryFn = BOOL(__stdcall*)(uint32_t index, LoggedRequest* out);

// The stand-in's control exports, bound by name.
struct Controls {
    ResetFn Reset = nullptr;
    FailCodeFn FailCode = nullptr;
    LogCountFn LogCount = nullptr;
    LogEntryFn LogEntry = nullptr;

    explicit Controls(HMODULE vxd)
    {
        Reset = reinterpret_cast<ResetFn>(reinterpret_cast<void*>(GetProcAddress(vxd, "VxdStandInReset")));
        FailCode = reinterpret_cast<FailCodeFn>(reinterpret_cast<void*>(GetProcAddress(vxd, "VxdStandInFailCode")));
        LogCount = reinterpret_cast<LogCountFn>(reinterpret_cast<void*>(GetProcAddress(vxd, "VxdStandInLogCount")));
        LogEntry = reinterpret_cast<LogEntryFn>(reinterpret_cast<void*>(GetProcAddress(vxd, "VxdStandInLogEntry")));
    }
    bool Bound() const { return Reset && FailCode && LogCount && LogEntry; }
    LoggedRequest At(uint32_t index) const
    {
        LoggedRequest r = {};
        LogEntry(index, &r);
        return r;
    }
};

} // namespace vxdstandin
