// Events per second from one driver thread to one polling thread through
// the library's queue, beside a plain mutex-protected queue handoff with the
// same credit limit, in the same run. This executable is the engine.
#include "vxi_client.h"

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>

using namespace vxitest;

namespace {

constexpr int kEvents = 100000;
// The most events that may be under way at once. It stays below the 60 the library's queue holds,
// so no event is dropped for lack of room, which would leave the loop waiting for one that never
// comes.
constexpr int kCredit = 48;

double Seconds(LARGE_INTEGER from, LARGE_INTEGER to)
{
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(f.QuadPart);
}

double ThroughTheLibrary(const Library& lib)
{
    EngineDouble engine = Engine();
    uint8_t out[16];
    const int32_t occurrence = 1;
    // Must come before the producer starts, or the first events would find no callback.
    lib.Poll(occurrence, 0xFFFF, 0x2006, out);   // installs the callback
    DriverDouble driver = Driver();
    LARGE_INTEGER start, end;
    QueryPerformanceCounter(&start);
    driver.StartProducers(6, 1, kEvents, kCredit);
    int taken = 0;
    while (taken < kEvents) {
        // The count is read before the poll. If an event fires between an empty poll and the wait,
        // the count already exceeds this value and the wait returns at once, so that wake-up is
        // not missed.
        int32_t before = engine.OccurCount(occurrence);
        if (lib.Poll(occurrence, 0xFFFF, 0x2006, out) == 0) {
            ++taken;
            driver.GrantCredit(1);
        } else if (!engine.WaitOccur(occurrence, before + 1, 10000)) {
            std::fprintf(stderr, "lost wake-up after %d events\n", taken);
            return 0;
        }
    }
    QueryPerformanceCounter(&end);
    driver.JoinProducers(10000);
    return kEvents / Seconds(start, end);
}

// Seconds per poll that finds no event: the library's own work per poll.
double PollAlone(const Library& lib)
{
    // Relies on the earlier run having taken all its events; a leftover one could match and be
    // measured too.
    constexpr int kPolls = 20000;
    uint8_t out[16];
    LARGE_INTEGER start, end;
    QueryPerformanceCounter(&start);
    for (int i = 0; i < kPolls; ++i)
        lib.Poll(2, 0x0001, 0x2006, out);
    QueryPerformanceCounter(&end);
    return Seconds(start, end) / kPolls;
}

double PlainHandoff()
{
    std::mutex lock;
    // Serves both directions: the producer waits on it for credit, the consumer for an entry.
    std::condition_variable changed;
    std::deque<uint32_t> queue;
    int credit = kCredit;
    LARGE_INTEGER start, end;
    QueryPerformanceCounter(&start);
    std::thread producer([&] {
        for (int i = 0; i < kEvents; ++i) {
            std::unique_lock guard(lock);
            changed.wait(guard, [&] { return credit > 0; });
            --credit;
            queue.push_back(static_cast<uint32_t>(i));
            changed.notify_all();
        }
    });
    for (int taken = 0; taken < kEvents; ++taken) {
        std::unique_lock guard(lock);
        changed.wait(guard, [&] { return !queue.empty(); });
        queue.pop_front();
        ++credit;
        changed.notify_all();
    }
    // The clock stops at the last event taken, before the join, as in the library's run.
    QueryPerformanceCounter(&end);
    producer.join();
    return kEvents / Seconds(start, end);
}

} // namespace

int main()
{
    Library lib;
    if (!lib.Open())
        return 1;
    double queued = ThroughTheLibrary(lib);
    double plain = PlainHandoff();
    double poll = PollAlone(lib);
    std::printf("event queue (driver thread -> fPollHandler): %.0f events/s\n", queued);
    std::printf("plain mutex queue handoff:                  %.0f events/s\n", plain);
    // Time per event is the inverse of the rate, so plain / queued is the ratio of times: 200000
    // against 100000 events/s prints 2.00, with 10 us per event.
    std::printf("  the queue takes %.2f times as long per event (goal at most 2); a poll alone\n"
                "  (arm, search, no event) takes %.1f us of the %.1f us per event, the rest is the\n"
                "  driver thread's callback and the wake-ups of both threads\n",
                plain / queued, poll * 1e6, 1e6 / queued);
    // Only a lost wake-up fails the run; the goal of 2 is printed, not enforced.
    return queued > 0 ? 0 : 1;
}
