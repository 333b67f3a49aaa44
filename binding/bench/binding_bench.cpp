// Calls engine functions many times through the binding layer and the same
// number of times directly through their addresses, and prints the ratios.
// This executable is the engine, so both roads end in the same function.
#include "../tests/probe_client.h"

#include <chrono>
#include <cstdio>

namespace {

constexpr int kCalls = 20'000'000;

// Best of five rounds of kCalls calls, in seconds.
template <typename Call>
double BestSeconds(Call call)
{
    double best = 1e9;
    for (int round = 0; round < 5; ++round) {
        auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kCalls; ++i)
            call(i);
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best;
}

template <typename Fn, typename Call>
void Compare(const char* what, Fn bound, Fn direct, Call call)
{
    double viaLayer = BestSeconds([&](int i) { call(bound, i); });
    double viaAddress = BestSeconds([&](int i) { call(direct, i); });
    std::printf("%-28s through the binding %6.2f ns, direct %6.2f ns a call: ratio %.3f\n", what,
                viaLayer * 1e9 / kCalls, viaAddress * 1e9 / kCalls, viaLayer / viaAddress);
}

} // namespace

int main()
{
    probe::Probe p;
    if (!p.Load()) {
        std::puts("zwbindprobe.dll not found");
        return 1;
    }
    HMODULE engine = GetModuleHandleA(nullptr);
    volatile int32_t sink = 0;

    // An engine service as callers use it (it also counts its call).
    const uint8_t text[] = "a text of some thirty-two bytes.";
    auto strLen = p.As<probe::StrLenFn>("StrLen");
    strLen(text); // binds
    Compare("StrLen (engine service):", strLen, zwtest::ProcAs<probe::StrLenFn>(engine, "StrLen"),
            [&](probe::StrLenFn fn, int) { sink = sink + fn(text); });

    // A function that does nothing: the cost of the call alone.
    using IdentityFn = int32_t (*)(int32_t);
    auto identity = p.As<IdentityFn>("ZwDblIdentity");
    identity(0); // binds
    Compare("empty function (call alone):", identity, zwtest::ProcAs<IdentityFn>(engine, "ZwDblIdentity"),
            [&](IdentityFn fn, int i) { sink = fn(sink + i); });
    std::puts("goal: a bound engine service within 1.05 of the direct call");
    return 0;
}
