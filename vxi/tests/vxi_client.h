// The library as a Zorwell program calls it: zwVXI.dll loaded by name, its
// exports, and error clusters made of the engine's own handles. The test
// executable is the engine (it carries the engine double's services).
#pragma once

#include "qxvxint_controls.h"
#include "zwrt_api.h"
#include "zwrt_controls.h"
#include "zwtest.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace vxitest {

#pragma pack(push, 1)
struct ErrorCluster {
    uint8_t status;
    int32_t code;
    HostStringHandle source;
};
#pragma pack(pop)
static_assert(sizeof(ErrorCluster) == 9);

// What a cluster's code adds to a status of the function group (and takes
// from a negative status).
inline int32_t GroupBase(int group)
{
    return (group + 30) * 100;
}

// A host string with a text (no terminator).
inline HostStringHandle NewString(const std::string& text)
{
    auto h = reinterpret_cast<HostStringHandle>(DSNewHandle(static_cast<int32_t>(text.size()) + 4));
    (*h)->cnt = static_cast<int32_t>(text.size());
    std::memcpy((*h)->str, text.data(), text.size());
    return h;
}

inline std::string Text(HostStringHandle h)
{
    return std::string(reinterpret_cast<const char*>((*h)->str), static_cast<size_t>((*h)->cnt));
}

inline int32_t BlockSize(HostStringHandle h)
{
    return AZGetHandleSize(reinterpret_cast<HostHandle>(h));
}

// A one-dimensional engine array of elements of width bytes (1, 2 or 4).
inline HostHandle NewArray(const std::vector<uint32_t>& values, int width)
{
    HostHandle h = DSNewHandle(4 + static_cast<int32_t>(values.size()) * width);
    auto* block = static_cast<uint8_t*>(*h);
    int32_t count = static_cast<int32_t>(values.size());
    std::memcpy(block, &count, 4);
    for (size_t i = 0; i < values.size(); ++i)
        std::memcpy(block + 4 + i * width, &values[i], width);
    return h;
}

inline int32_t ArrayCount(HostHandle h)
{
    int32_t count;
    std::memcpy(&count, *h, 4);
    return count;
}

inline uint8_t* ArrayData(HostHandle h)
{
    return static_cast<uint8_t*>(*h) + 4;
}

inline std::vector<uint32_t> ArrayValues(HostHandle h, int width)
{
    std::vector<uint32_t> values(static_cast<size_t>(ArrayCount(h)));
    for (size_t i = 0; i < values.size(); ++i)
        std::memcpy(&values[i], ArrayData(h) + i * width, width);
    return values;
}

// Engine arrays that a test frees at its end.
struct Arrays {
    std::vector<HostHandle> handles;
    HostHandle Add(const std::vector<uint32_t>& values, int width)
    {
        handles.push_back(NewArray(values, width));
        return handles.back();
    }
    ~Arrays()
    {
        for (HostHandle h : handles)
            DSDisposeHandle(h);
    }
};

// An error cluster that owns its source string.
struct Cluster {
    ErrorCluster c;
    explicit Cluster(uint8_t status = 0, int32_t code = 0, const std::string& source = "")
        : c{status, code, NewString(source)} {}
    ~Cluster() { DSDisposeHandle(reinterpret_cast<HostHandle>(c.source)); }
    Cluster(const Cluster&) = delete;
    Cluster& operator=(const Cluster&) = delete;
    ErrorCluster* operator&() { return &c; }
    std::string Source() const { return Text(c.source); }
    bool Is(uint8_t status, int32_t code, const std::string& source) const
    {
        return c.status == status && c.code == code && Source() == source;
    }
};

using InitFn = int16_t (*)(ErrorCluster*);
using CloseFn = int16_t (*)(ErrorCluster*);
using VersionFn = int16_t (*)(int32_t*, HostStringHandle, ErrorCluster*);
using PollFn = int32_t (*)(int32_t*, int32_t*, uint16_t*, void*, int16_t*, const char*, ErrorCluster*);

// Exports that several test files call, as the engine calls them.
using CreateFn = int16_t (*)(const int16_t*, ErrorCluster*);   // fCreateDevInfo
using WSrdFn = int16_t (*)(const int16_t*, HostStringHandle, const int32_t*, const int16_t*, int32_t*, ErrorCluster*);
using WSSrdFn = int16_t (*)(const int32_t*, const int16_t*, ErrorCluster*);
using ClusterOnlyFn = int16_t (*)(ErrorCluster*);   // the exports whose only argument is the cluster
using MapFn = int16_t (*)(const int16_t*, const int32_t*, const int32_t*, int32_t*, int32_t*, const int32_t*,
                          uint32_t*, uint32_t*, ErrorCluster*);   // fMapVXIAddress
using PeekFn = int16_t (*)(const int32_t*, const int16_t*, void*, ErrorCluster*);
using PokeFn = int16_t (*)(const int32_t*, const int16_t*, const int32_t*, ErrorCluster*);
using MoveFn = int16_t (*)(const int16_t*, const int32_t*, HostHandle, HostHandle, HostHandle, const int16_t*,
                          const int32_t*, HostHandle, HostHandle, HostHandle, const int32_t*, const int16_t*,
                          ErrorCluster*);   // fVXImove
using MyLAFn = int16_t (*)(int16_t*, ErrorCluster*);   // fGetMyLA
using MemCopyFn = int16_t (*)(const int16_t*, const int16_t*, const int32_t*, HostHandle, HostHandle, HostHandle,
                             const int32_t*, HostHandle, HostHandle, ErrorCluster*, HostHandle);   // fVXImemCopy

struct Library {
    HMODULE module = nullptr;
    InitFn init = nullptr;
    CloseFn close = nullptr;
    VersionFn version = nullptr;
    PollFn pollHandler = nullptr;

    bool Load()
    {
        module = LoadLibraryA("zwVXI.dll");
        if (!module)
            return false;
        init = zwtest::ProcAs<InitFn>(module, "fInitVXIlibrary");
        close = zwtest::ProcAs<CloseFn>(module, "fCloseVXIlibrary");
        version = zwtest::ProcAs<VersionFn>(module, "fGetVersionZWSB");
        pollHandler = zwtest::ProcAs<PollFn>(module, "fPollHandler");
        return init && close && version && pollHandler;
    }

    // Any export as a function of the given type (null when missing).
    template <typename Fn>
    Fn Export(const char* name) const
    {
        return zwtest::ProcAs<Fn>(module, name);
    }

    // fPollHandler with its arguments by value.
    int32_t Poll(int32_t occurrence, int32_t selector, uint16_t kind, void* out, int16_t group,
                 const char* source, ErrorCluster* cluster) const
    {
        return pollHandler(&occurrence, &selector, &kind, out, &group, source, cluster);
    }
    // A poll with a fresh cluster; the payload lands in out.
    int32_t Poll(int32_t occurrence, int32_t selector, uint16_t kind, void* out) const
    {
        Cluster cluster;
        return Poll(occurrence, selector, kind, out, 9, "Poll", &cluster);
    }
    // For a benchmark: loads the library and opens the driver side, or says
    // what is missing.
    bool Open()
    {
        if (Load() && Touch() == 0)
            return true;
        std::fprintf(stderr, "zwVXI.dll or the driver double is missing\n");
        return false;
    }

    // Takes a reference the way any first call of a program does.
    int16_t Touch() const
    {
        Cluster cluster;
        int32_t v = 0;
        HostStringHandle text = NewString("");
        int16_t r = version(&v, text, &cluster);
        DSDisposeHandle(reinterpret_cast<HostHandle>(text));
        return r;
    }
};

inline EngineDouble Engine()
{
    return EngineDouble(GetModuleHandleA(nullptr));
}

inline DriverDouble Driver()
{
    return DriverDouble::Loaded();
}

// Runs a scenario of this executable in a fresh folder that holds copies of
// it and of zwVXI.dll but no driver library; ZWVXI_TEST_DRIVER names the
// driver library beside this executable. Returns the exit code, -1 when
// the child did not end in time.
inline int RunWithoutDriver(const std::string& scenario)
{
    char temp[MAX_PATH];
    if (GetTempPathA(MAX_PATH, temp) == 0)
        return -2;
    std::string dir = std::string(temp) + "zwvxi_nodriver_" + scenario + "_" + std::to_string(GetCurrentProcessId());
    if (!CreateDirectoryA(dir.c_str(), nullptr))
        return -3;
    std::string exe = dir + "\\vxi_tests.exe";
    int result = -4;
    if (CopyFileA(zwtest::ThisExePath().c_str(), exe.c_str(), FALSE) &&
        CopyFileA((zwtest::ExeDir() + "\\zwVXI.dll").c_str(), (dir + "\\zwVXI.dll").c_str(), FALSE)) {
        SetEnvironmentVariableA("ZWVXI_TEST_DRIVER", (zwtest::ExeDir() + "\\qxvxint.dll").c_str());
        auto child = zwtest::ChildProcess::Start("\"" + exe + "\" --zw-scenario=" + scenario);
        auto code = child->Started() ? child->Wait(60000) : std::nullopt;
        result = code ? static_cast<int>(*code) : -1;
    }
    zwtest::RemoveTree(dir);
    return result;
}

} // namespace vxitest

// One test per scenario of the list, each run in a fresh process.
#define VXI_SCENARIO_TESTS(suite, ...)                                                     \
    class suite##Scenario : public testing::TestWithParam<const char*> {};                \
    TEST_P(suite##Scenario, Passes) { EXPECT_EQ(zwtest::RunScenario(GetParam()), 0); }  \
    INSTANTIATE_TEST_SUITE_P(suite, suite##Scenario, testing::Values(__VA_ARGS__),       \
                             [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); })
