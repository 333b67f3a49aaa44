// The cost of the wrappers beside what they wrap, in one run: a plain
// status wrapper (fWSclr) called many times beside its driver entry (WSclr)
// called directly, and a 1 MiB block transfer from a program array to a bus
// window (fVXImove) beside a copy of the same bytes to the same place. This
// executable is the engine; the driver double's call log is off.
#include "vxi_client.h"

#include <cstdio>
#include <cstring>
#include <vector>

using namespace vxitest;

namespace {

constexpr int kCalls = 300000;
constexpr int kRounds = 7;            // the best of several, to stay clear of scheduling noise
constexpr int32_t kBlockBytes = 1 << 20;
constexpr int kTransfers = 100;
constexpr int32_t kBusAddress = 0x100000;

using ClearFn = int16_t (*)(const int16_t*, ErrorCluster*);
using DriverClearFn = uint32_t(__stdcall*)(uint32_t);
using RegisterFn = int32_t (*)(HostCleanupProc, int32_t, int32_t);

double Now()
{
    LARGE_INTEGER c, f;
    QueryPerformanceCounter(&c);
    QueryPerformanceFrequency(&f);
    return static_cast<double>(c.QuadPart) / static_cast<double>(f.QuadPart);
}

// The best time of kRounds runs of fn, in seconds.
template <typename Fn>
double Best(Fn fn)
{
    double best = 1e30;
    for (int round = 0; round < kRounds; ++round) {
        double start = Now();
        fn();
        best = std::min(best, Now() - start);
    }
    return best;
}

int32_t __cdecl NoCleanup(int32_t)
{
    return 1;
}

} // namespace

int main()
{
    Library lib;
    if (!lib.Open())
        return 1;
    DriverDouble driver = Driver();
    driver.LogCalls(false);

    // A plain status wrapper beside its driver entry.
    auto clear = lib.Export<ClearFn>("fWSclr");
    auto direct = reinterpret_cast<DriverClearFn>(reinterpret_cast<void*>(GetProcAddress(driver.Module(), "WSclr")));
    // The engine's registration call that every wrapper's ensure step makes.
    auto registration = zwtest::ProcAs<RegisterFn>(GetModuleHandleA(nullptr), "RTSetCleanupProc");
    int16_t la = 7;
    Cluster cluster;
    if (lib.Export<CreateFn>("fCreateDevInfo")(&la, &cluster) != 0 || clear(&la, &cluster) != 0) {
        std::fprintf(stderr, "the device does not answer\n");
        return 1;
    }
    volatile uint32_t sink = 0;
    double wrapped = Best([&] { for (int i = 0; i < kCalls; ++i) sink = sink + clear(&la, &cluster); });
    double entry = Best([&] { for (int i = 0; i < kCalls; ++i) sink = sink + direct(7); });
    registration(&NoCleanup, 1, kHostCleanupRegister);
    double engine = Best([&] { for (int i = 0; i < kCalls; ++i) sink = sink + registration(&NoCleanup, 1, kHostCleanupRegister); });
    registration(&NoCleanup, 1, kHostCleanupRemove);
    std::printf("status wrapper fWSclr:        %7.1f ns per call\n", wrapped / kCalls * 1e9);
    std::printf("driver entry WSclr directly:  %7.1f ns per call\n", entry / kCalls * 1e9);
    std::printf("  ratio %.2f (goal at most 1.5); of the difference, the engine's registration\n"
                "  check of the ensure step takes %.1f ns per call\n",
                wrapped / entry, engine / kCalls * 1e9);

    // A 1 MiB transfer from a program array to a bus window, beside a copy
    // of the same bytes into the window's memory.
    int16_t a24 = DriverDouble::kA24, program = 0, one = 1;
    int32_t timeout = 1000, size = kBlockBytes, window = 0, mapped = 0, bus = kBusAddress, none = 0;
    int32_t count = kBlockBytes;
    uint32_t first = 0, last = 0;
    Cluster mapping;
    if (lib.Export<MapFn>("fMapVXIAddress")(&a24, &bus, &timeout, &window, &mapped, &size, &first, &last, &mapping) != 0 ||
        last - first + 1 != static_cast<uint32_t>(kBlockBytes)) {
        std::fprintf(stderr, "no 1 MiB window\n");
        return 1;
    }
    std::vector<uint32_t> bytes(kBlockBytes);
    for (int32_t i = 0; i < kBlockBytes; ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    HostHandle source = NewArray(bytes, 1), empty = NewArray({}, 1);
    auto move = lib.Export<MoveFn>("fVXImove");
    auto* windowMemory = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(mapped));
    Cluster moved;
    int failures = 0;
    double transfer = Best([&] {
        for (int i = 0; i < kTransfers; ++i)
            failures += move(&program, &none, source, empty, empty, &a24, &bus, empty, empty, empty, &count, &one,
                             &moved) != 0;
    });
    bool arrived = failures == 0 && std::memcmp(windowMemory, ArrayData(source), kBlockBytes) == 0;
    std::memset(windowMemory, 0, kBlockBytes);
    double copy = Best([&] {
        for (int i = 0; i < kTransfers; ++i)
            std::memcpy(windowMemory, ArrayData(source), kBlockBytes);
    });
    std::printf("1 MiB by fVXImove to a window: %7.1f us per transfer%s\n", transfer / kTransfers * 1e6,
                arrived ? "" : " (the bytes did not arrive)");
    std::printf("1 MiB copied into the window:  %7.1f us per copy\n", copy / kTransfers * 1e6);
    std::printf("  ratio %.2f (goal at most 1.2); the copy of the bytes dominates both\n", transfer / copy);
    DSDisposeHandle(source);
    DSDisposeHandle(empty);
    return arrived && sink != 1 ? 0 : 1;
}
