// Producer threads of the driver double: several driver threads that raise
// numbered events at once, for stress runs and benchmarks. A producer takes
// one unit of credit before each event, so that a test can keep the number
// of events in flight below what the receiver can hold.
#include "driver_state.h"
#include "events.h"

#include <atomic>
#include <vector>

namespace qxdbl {
namespace {

struct Producers {
    int type = 0;
    int perThread = 0;
    HANDLE credit = nullptr;            // null: no limit
    std::vector<HANDLE> threads;
    std::atomic<int32_t> undelivered{0};
};

Producers g_producers;

struct ProducerArgs {
    uint32_t index;
};

DWORD WINAPI ProducerMain(void* param)
{
    auto* args = static_cast<ProducerArgs*>(param);
    uint32_t producer = args->index;
    delete args;
    for (int seq = 0; seq < g_producers.perThread; ++seq) {
        if (g_producers.credit && WaitForSingleObject(g_producers.credit, 30000) != WAIT_OBJECT_0) {
            g_producers.undelivered += g_producers.perThread - seq;
            return 1;
        }
        const uint32_t words[3] = {producer, static_cast<uint32_t>(seq % 16), static_cast<uint32_t>(seq)};
        if (!Deliver(g_producers.type, words))
            ++g_producers.undelivered;
    }
    return 0;
}

void JoinAll(DWORD timeoutMs)
{
    for (HANDLE thread : g_producers.threads) {
        WaitForSingleObject(thread, timeoutMs);
        CloseHandle(thread);
    }
    g_producers.threads.clear();
    if (g_producers.credit)
        CloseHandle(g_producers.credit);
    g_producers.credit = nullptr;
}

} // namespace
} // namespace qxdbl

// Starts `threads` driver threads; thread p raises perThread events of the
// type with the handler arguments (p, n mod 16, n) for n = 0, 1, ...
// credit > 0 limits the events raised to the credit granted so far.
// Returns 0 while an earlier run has not been joined.
QXDBL_EXPORT int32_t QxDblStartProducers(int32_t type, int32_t threads, int32_t perThread, int32_t credit)
{
    auto& p = qxdbl::g_producers;
    if (!p.threads.empty())
        return 0;
    p.type = type;
    p.perThread = perThread;
    p.undelivered = 0;
    p.credit = credit > 0 ? CreateSemaphoreA(nullptr, credit, 0x7FFFFFFF, nullptr) : nullptr;
    for (int32_t i = 0; i < threads; ++i) {
        auto* args = new qxdbl::ProducerArgs{static_cast<uint32_t>(i)};
        HANDLE thread = CreateThread(nullptr, 0, qxdbl::ProducerMain, args, 0, nullptr);
        if (!thread) {
            delete args;
            continue;
        }
        p.threads.push_back(thread);
    }
    return static_cast<int32_t>(p.threads.size());
}

QXDBL_EXPORT void QxDblGrantCredit(int32_t units)
{
    if (qxdbl::g_producers.credit && units > 0)
        ReleaseSemaphore(qxdbl::g_producers.credit, units, nullptr);
}

// Waits for every producer; 1 when all ended in time. The run is over either way.
QXDBL_EXPORT int32_t QxDblJoinProducers(int32_t timeoutMs)
{
    auto& p = qxdbl::g_producers;
    std::vector<HANDLE> threads = p.threads;
    bool ended = threads.empty() ||
        WaitForMultipleObjects(static_cast<DWORD>(threads.size()), threads.data(), TRUE, timeoutMs) == WAIT_OBJECT_0;
    qxdbl::JoinAll(ended ? INFINITE : 0);
    return ended ? 1 : 0;
}

// Events of the last run that no handler took (none installed, or credit ran out).
QXDBL_EXPORT int32_t QxDblUndelivered()
{
    return qxdbl::g_producers.undelivered;
}
