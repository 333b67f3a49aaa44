// Producer threads of the driver double: several driver threads that raise
// numbered events at once, for stress runs and benchmarks. A producer takes
// one unit of credit before each event, so that a test can keep the number
// of events in flight below what the receiver can hold.
#include "driver_state.h"
#include "events.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

namespace qxdbl {
namespace {

// Units of credit, kept in the process like a plain queue's count: a
// producer waits only while none is left.
class Credit {
public:
    void Reset(int32_t units, bool limited)
    {
        std::lock_guard guard(lock_);
        units_ = units;
        limited_ = limited;
    }
    bool Take(std::chrono::milliseconds timeout)
    {
        std::unique_lock guard(lock_);
        if (!limited_)
            return true;
        if (!granted_.wait_for(guard, timeout, [&] { return units_ > 0; }))
            return false;
        --units_;
        return true;
    }
    void Grant(int32_t units)
    {
        {
            std::lock_guard guard(lock_);
            if (!limited_)
                return;
            units_ += units;
        }
        granted_.notify_all();
    }

private:
    std::mutex lock_;
    std::condition_variable granted_;
    int32_t units_ = 0;
    bool limited_ = false;
};

struct Producers {
    int type = 0;
    int perThread = 0;
    Credit credit;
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
        if (!g_producers.credit.Take(std::chrono::milliseconds(30000))) {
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
    g_producers.credit.Reset(0, false);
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
    p.credit.Reset(credit, credit > 0);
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
    if (units > 0)
        qxdbl::g_producers.credit.Grant(units);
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
