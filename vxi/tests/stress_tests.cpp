// Four driver threads post trigger events while two engine threads poll,
// each for half of the lines: every event arrives exactly once, in order
// per producer, and no wake-up is lost.
#include "vxi_client.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

using namespace vxitest;

namespace {

constexpr int kProducers = 4;
constexpr int kPerProducer = 2000;
constexpr int kCredit = 48;              // below the queue's 60 records
constexpr int32_t kWakeUpMs = 10000;     // a lost wake-up fails instead of hanging

struct Poller {
    int32_t occurrence;
    int32_t lines;                        // selector: mask of trigger lines
    std::vector<std::pair<int, int>> taken;  // (producer, sequence number)
    bool lostWakeUp = false;
};

void RunPoller(const Library& lib, Poller& p, int expected)
{
    EngineDouble engine = Engine();
    DriverDouble driver = Driver();
    while (static_cast<int>(p.taken.size()) < expected) {
        int32_t before = engine.OccurCount(p.occurrence);
        uint8_t out[16];
        if (lib.Poll(p.occurrence, p.lines, 0x2006, out) == 0) {
            int producer = static_cast<int16_t>(out[0] | out[1] << 8);
            int sequence = out[4] | out[5] << 8;
            p.taken.emplace_back(producer, sequence);
            driver.GrantCredit(1);
            continue;
        }
        if (!engine.WaitOccur(p.occurrence, before + 1, kWakeUpMs)) {
            p.lostWakeUp = true;
            return;
        }
    }
}

} // namespace

ZW_SCENARIO(StressEveryEventOnce)
{
    Library lib;
    ZW_REQUIRE(lib.Load());
    Poller pollers[2] = {{600, 0x00FF, {}, false}, {601, 0xFF00, {}, false}};
    uint8_t out[16];
    for (Poller& p : pollers)
        ZW_REQUIRE(lib.Poll(p.occurrence, p.lines, 0x2006, out) == -1);   // installs the callback

    DriverDouble driver = Driver();
    ZW_REQUIRE(driver.StartProducers(6, kProducers, kPerProducer, kCredit) == kProducers);
    const int half = kProducers * kPerProducer / 2;
    std::thread second([&] { RunPoller(lib, pollers[1], half); });
    RunPoller(lib, pollers[0], half);
    second.join();
    ZW_REQUIRE(driver.JoinProducers(30000));
    ZW_REQUIRE(!pollers[0].lostWakeUp && !pollers[1].lostWakeUp);
    ZW_REQUIRE(driver.Undelivered() == 0);

    std::set<std::pair<int, int>> all;
    for (const Poller& p : pollers) {
        std::vector<int> last(kProducers, -1);
        for (auto [producer, sequence] : p.taken) {
            ZW_REQUIRE(producer >= 0 && producer < kProducers);
            ZW_REQUIRE(((p.lines >> (sequence % 16)) & 1) != 0);   // on one of its lines
            ZW_REQUIRE(sequence > last[producer]);                  // in order per producer
            last[producer] = sequence;
            ZW_REQUIRE(all.insert({producer, sequence}).second);    // never twice
        }
    }
    ZW_REQUIRE(static_cast<int>(all.size()) == kProducers * kPerProducer);
    ZW_REQUIRE(lib.Poll(602, 0xFFFF, 0x2006, out) == -1);
    return 0;
}

TEST(Events, StressEveryEventExactlyOnce)
{
    EXPECT_EQ(zwtest::RunScenario("StressEveryEventOnce", 120000), 0);
}
