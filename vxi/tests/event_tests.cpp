// Driver events raised on the driver double's threads reach the program:
// armed occurrences fire, fPollHandler hands each payload over once.
#include "vxi_client.h"

#include <gtest/gtest.h>

#include <vector>

using namespace vxitest;

namespace {

constexpr DWORD kWaitMs = 5000;

struct KindCase {
    int type;
    uint16_t kind;
    uint32_t a1, a2, a3;      // the driver's handler arguments
    int32_t selector;
    std::vector<uint8_t> payload;
};

const KindCase kKinds[] = {
    {1, 0x1001, 0xFFFD, 0, 0, 0, {0xFD, 0xFF}},
    {2, 0x1102, 0, 0, 0, 0, {}},
    {3, 0x1203, 0x0102, 0, 0, 0, {0x02, 0x01}},
    {4, 0x1304, 0x8000, 0, 0, 0, {0x00, 0x80}},
    {5, 0x1405, 0, 0, 0, 0, {}},
    {6, 0x2006, 0xFFFE, 50, 7, 0x4000, {0xFE, 0xFF, 0x0E, 0x00, 0x07, 0x00}},
    {7, 0x3007, 0xBEEF, 0, 0, 0, {0xEF, 0xBE}},
    {8, 0x3108, 0xFFFF, 0, 0, 0, {0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00}},
    {9, 0x3209, 5, 1000, 0, 0, {0x05, 0x00, 0xE8, 0x03, 0x00, 0x00}},
    {10, 0x330a, 0xDEADBEEF, 0, 0, 0, {0xEF, 0xBE, 0xAD, 0xDE}},
    {11, 0x340b, 0x1234, 0x89ABCDEF, 0, 0, {0x34, 0x12, 0xEF, 0xCD, 0xAB, 0x89}},
    {12, 0x400c, 0x1234, 0, 0, 0x34, {0x34, 0x12}},
    {13, 0x500d, 5, 3, 0x12345678, 0x04, {0x05, 0x00, 0x03, 0x00, 0x78, 0x56, 0x34, 0x12}},
};

int CheckKind(const Library& lib, const KindCase& c)
{
    EngineDouble engine = Engine();
    DriverDouble driver = Driver();
    int32_t occurrence = 100 + c.type;
    uint8_t out[16];
    std::memset(out, 0xCC, sizeof out);
    HostStringHandle data = NewString("stale");
    if (c.kind == 0x3108)
        std::memcpy(out + 6, &data, sizeof data);

    ZW_REQUIRE(lib.Poll(occurrence, c.selector, c.kind, out) == -1);   // arms
    int32_t busErrors = driver.BusErrorCounter();
    ZW_REQUIRE(driver.Raise(c.type, c.a1, c.a2, c.a3) == 1);
    ZW_REQUIRE(engine.WaitOccur(occurrence, 1, kWaitMs));
    if (c.type == 2)
        ZW_REQUIRE(driver.BusErrorCounter() == busErrors + 1);

    Cluster cluster;
    ZW_REQUIRE(lib.Poll(occurrence, c.selector, c.kind, out, 9, "Poll", &cluster) == 0);
    ZW_REQUIRE(cluster.Is(0, 3900, ""));
    ZW_REQUIRE(std::equal(c.payload.begin(), c.payload.end(), out));
    size_t untouchedFrom = c.kind == 0x3108 ? 10 : c.payload.size();
    for (size_t i = untouchedFrom; i < sizeof out; ++i)
        ZW_REQUIRE(out[i] == 0xCC);
    if (c.kind == 0x3108)
        ZW_REQUIRE(Text(data) == "" && BlockSize(data) == 4);   // no servant read was pending
    DSDisposeHandle(reinterpret_cast<HostHandle>(data));

    // Exactly once: the event is gone, and the taken poll disarmed the slot.
    ZW_REQUIRE(lib.Poll(occurrence, c.selector, c.kind, out) == -1);
    ZW_REQUIRE(engine.OccurCount(occurrence) == 1);
    return 0;
}

} // namespace

ZW_SCENARIO(EveryKindReachesThePoll)
{
    Library lib;
    ZW_REQUIRE(lib.Load());
    ZW_REQUIRE(lib.Touch() == 0);
    for (const KindCase& c : kKinds) {
        if (int line = CheckKind(lib, c)) {
            std::fprintf(stderr, "event type %d failed\n", c.type);
            return line;
        }
    }
    return 0;
}

ZW_SCENARIO(OldestMatchingEventFirst)
{
    Library lib;
    ZW_REQUIRE(lib.Load());
    uint8_t out[16];
    ZW_REQUIRE(lib.Poll(1, 0, 0x2006, out) == -1);   // installs the callbacks
    ZW_REQUIRE(lib.Poll(1, 0, 0x400c, out) == -1);
    DriverDouble driver = Driver();
    ZW_REQUIRE(driver.Raise(6, 1, 3, 0) == 1);
    ZW_REQUIRE(driver.Raise(12, 0x0005) == 1);
    ZW_REQUIRE(driver.Raise(6, 2, 3, 0) == 1);
    ZW_REQUIRE(driver.Raise(6, 3, 50, 0) == 1);

    auto a = [&] { return static_cast<int16_t>(out[0] | out[1] << 8); };
    ZW_REQUIRE(lib.Poll(2, 0x0008, 0x2006, out) == 0 && a() == 1);
    ZW_REQUIRE(lib.Poll(2, 0x0001, 0x2006, out) == -1);      // nothing on line 0
    ZW_REQUIRE(lib.Poll(2, -1, 0x400c, out) == 0 && a() == 5);
    ZW_REQUIRE(lib.Poll(2, 0x4000, 0x2006, out) == 0 && a() == 3);   // line 50 is line 14
    ZW_REQUIRE(lib.Poll(2, 0x0008, 0x2006, out) == 0 && a() == 2);
    ZW_REQUIRE(lib.Poll(2, 0xFFFF, 0x2006, out) == -1);
    // Kinds match whole: the trigger type under another group byte is not a trigger.
    ZW_REQUIRE(driver.Raise(6, 4, 3, 0) == 1);
    ZW_REQUIRE(lib.Poll(2, 0xFFFF, 0x1006, out) == -1);
    ZW_REQUIRE(lib.Poll(2, 0xFFFF, 0x2006, out) == 0 && a() == 4);
    // An unknown kind installs nothing and finds nothing.
    int32_t setters = static_cast<int32_t>(driver.CallLog().size());
    ZW_REQUIRE(lib.Poll(2, 0, 0x0020, out) == -1);
    ZW_REQUIRE(static_cast<int32_t>(driver.CallLog().size()) == setters);
    return 0;
}

ZW_SCENARIO(FullQueueDropsTheSixtyFirst)
{
    Library lib;
    ZW_REQUIRE(lib.Load());
    uint8_t out[16];
    ZW_REQUIRE(lib.Poll(1, 0, 0x330a, out) == -1);
    DriverDouble driver = Driver();
    for (uint32_t i = 0; i < 61; ++i)
        ZW_REQUIRE(driver.Raise(10, i) == 1);
    auto value = [&] { uint32_t v; std::memcpy(&v, out, 4); return v; };
    ZW_REQUIRE(lib.Poll(2, 0, 0x330a, out) == 0 && value() == 0);
    ZW_REQUIRE(driver.Raise(10, 100) == 1);      // room again
    for (uint32_t i = 1; i < 60; ++i)
        ZW_REQUIRE(lib.Poll(2, 0, 0x330a, out) == 0 && value() == i);
    ZW_REQUIRE(lib.Poll(2, 0, 0x330a, out) == 0 && value() == 100);
    ZW_REQUIRE(lib.Poll(2, 0, 0x330a, out) == -1);

    // A servant-read completion finds room even in a full queue.
    for (uint32_t i = 0; i < 60; ++i)
        ZW_REQUIRE(driver.Raise(10, i) == 1);
    ZW_REQUIRE(lib.Poll(3, 0, 0x3108, out) == -1);
    ZW_REQUIRE(driver.Raise(8, 0, 12) == 1);
    ZW_REQUIRE(Engine().OccurCount(3) == 1);
    HostStringHandle data = NewString("x");
    std::memcpy(out + 6, &data, sizeof data);
    ZW_REQUIRE(lib.Poll(3, 0, 0x3108, out) == 0);
    uint32_t count;
    std::memcpy(&count, out + 2, 4);
    ZW_REQUIRE(count == 12 && (*data)->cnt == 0);   // nothing pending to copy from
    DSDisposeHandle(reinterpret_cast<HostHandle>(data));
    return 0;
}

ZW_SCENARIO(ArmedSlotsFireOnce)
{
    Library lib;
    ZW_REQUIRE(lib.Load());
    ZW_REQUIRE(lib.Touch() == 0);
    EngineDouble engine = Engine();
    DriverDouble driver = Driver();
    uint8_t out[16];

    // -1 arms every signal slot; each slot fires once.
    ZW_REQUIRE(lib.Poll(7, -1, 0x400c, out) == -1);
    std::vector<uint32_t> setter = driver.LastArgs("SetSignalHandler");
    ZW_REQUIRE(setter.size() == 2 && setter[0] == 0xFFFF && setter[1] == driver.Handler(12) && setter[1] != 0);
    ZW_REQUIRE(driver.Raise(12, 0x0102) == 1 && engine.OccurCount(7) == 1);
    ZW_REQUIRE(driver.Raise(12, 0x0302) == 1 && engine.OccurCount(7) == 1);   // slot 2 again
    ZW_REQUIRE(driver.Raise(12, 0x0003) == 1 && engine.OccurCount(7) == 2);
    ZW_REQUIRE(driver.Raise(12, 0x00FF) == 1 && engine.OccurCount(7) == 3);
    for (uint16_t expected : {0x0102, 0x0302, 0x0003, 0x00FF}) {
        ZW_REQUIRE(lib.Poll(8, -1, 0x400c, out) == 0);
        ZW_REQUIRE((out[0] | out[1] << 8) == expected);
    }

    // A VXI interrupt at level 3 fires and matches bit 2 only.
    ZW_REQUIRE(lib.Poll(20, 0x02, 0x500d, out) == -1);
    ZW_REQUIRE(driver.Raise(13, 0, 3, 9) == 1 && engine.OccurCount(20) == 0);
    ZW_REQUIRE(lib.Poll(20, 0x02, 0x500d, out) == -1);
    ZW_REQUIRE(lib.Poll(21, 0x04, 0x500d, out) == 0 && out[2] == 3);
    ZW_REQUIRE(lib.Poll(22, 0x04, 0x500d, out) == -1);
    ZW_REQUIRE(driver.Raise(13, 0, 3, 9) == 1 && engine.OccurCount(22) == 1);
    return 0;
}

namespace {

struct ArmAnother {
    const Library* lib;
    int32_t result;
};

void PollForOccurrence30(void* context)
{
    auto* arm = static_cast<ArmAnother*>(context);
    uint8_t out[16];
    arm->result = arm->lib->Poll(30, 0x0001, 0x2006, out);
}

} // namespace

// A poll that takes its event clears only slots that still hold its own
// occurrence: another program's arming between its take and its disarm stays.
ZW_SCENARIO(PollDisarmsOnlyItsOwnOccurrence)
{
    Library lib;
    ZW_REQUIRE(lib.Load());
    uint8_t out[16];
    ZW_REQUIRE(lib.Poll(31, 0x0001, 0x2006, out) == -1);
    DriverDouble driver = Driver();
    ZW_REQUIRE(driver.Raise(6, 1, 0, 0) == 1);
    ZW_REQUIRE(Engine().OccurCount(31) == 1);

    // The poll calls the trigger setter to arm and again to disarm; the
    // other program arms at the second call.
    ArmAnother arm{&lib, 0};
    driver.HookCall("SetTrigHandler", 2, &PollForOccurrence30, &arm);
    ZW_REQUIRE(lib.Poll(31, 0x0001, 0x2006, out) == 0);
    ZW_REQUIRE(arm.result == -1);
    ZW_REQUIRE(driver.Raise(6, 2, 0, 0) == 1);
    ZW_REQUIRE(Engine().OccurCount(30) == 1);
    ZW_REQUIRE(Engine().OccurCount(31) == 1);
    return 0;
}

// A program that ends with an armed slot leaves nothing for the next one.
ZW_SCENARIO(ReleaseClearsTheSlots)
{
    Library lib;
    ZW_REQUIRE(lib.Load());
    uint8_t out[16];
    ZW_REQUIRE(lib.Poll(40, 0x0001, 0x2006, out) == -1);
    DriverDouble driver = Driver();
    ZW_REQUIRE(driver.Raise(6, 1, 5, 0) == 1);          // queued, never polled
    ZW_REQUIRE(Engine().EndProgram() == 2);
    ZW_REQUIRE(!driver.IsOpen());

    ZW_REQUIRE(lib.Poll(41, 0x0002, 0x2006, out) == -1);   // reopens; line 1 only
    ZW_REQUIRE(driver.IsOpen());
    ZW_REQUIRE(driver.Raise(6, 2, 0, 0) == 1);
    ZW_REQUIRE(Engine().OccurCount(40) == 0);
    ZW_REQUIRE(lib.Poll(42, 0x0020, 0x2006, out) == -1);   // the old event is gone
    ZW_REQUIRE(lib.Poll(42, 0x0001, 0x2006, out) == 0 && out[0] == 2);
    return 0;
}

ZW_SCENARIO(PollWithIncomingErrorDoesNothing)
{
    Library lib;
    ZW_REQUIRE(lib.Load());
    ZW_REQUIRE(lib.Touch() == 0);
    DriverDouble driver = Driver();
    int32_t calls = static_cast<int32_t>(driver.CallLog().size());
    uint8_t out[16] = {};
    Cluster cluster(1, -3305, "WSrd");
    ZW_REQUIRE(lib.Poll(1, 0, 0x1001, out, 9, "Poll", &cluster) == 0);
    ZW_REQUIRE(cluster.Is(1, -3305, "WSrd"));
    ZW_REQUIRE(static_cast<int32_t>(driver.CallLog().size()) == calls);
    return 0;
}

ZW_SCENARIO(RefusedCallbackArmsNothing)
{
    Library lib;
    ZW_REQUIRE(lib.Load());
    ZW_REQUIRE(lib.Touch() == 0);
    DriverDouble driver = Driver();
    uint8_t out[16];
    driver.ScriptStatus("SetACfailHandler", -4, 1);
    ZW_REQUIRE(lib.Poll(50, 0, 0x1001, out) == -1);
    ZW_REQUIRE(lib.Poll(51, 0, 0x1203, out) == -1);     // another type installs normally
    ZW_REQUIRE(driver.Raise(3, 1) == 1 && Engine().OccurCount(51) == 1);
    ZW_REQUIRE(driver.Handler(1) == 0);
    return 0;
}

// A driver that keeps sending trigger lines or interrupt levels that no
// selector can name does not fill the queue for the events programs wait for.
ZW_SCENARIO(UnmatchableEventsAreNotQueued)
{
    Library lib;
    ZW_REQUIRE(lib.Load());
    uint8_t out[16];
    ZW_REQUIRE(lib.Poll(1, 0, 0x2006, out) == -1);   // installs the callbacks
    ZW_REQUIRE(lib.Poll(1, 0, 0x500d, out) == -1);
    DriverDouble driver = Driver();
    for (int i = 0; i < 61; ++i) {
        ZW_REQUIRE(driver.Raise(6, 1, 32 + i % 8, 0) == 1);   // lines 32 to 39
        ZW_REQUIRE(driver.Raise(13, 1, i % 2 ? 0 : 33, 0) == 1);
    }
    ZW_REQUIRE(driver.Raise(6, 2, 31, 0) == 1);
    ZW_REQUIRE(driver.Raise(13, 3, 32, 0) == 1);
    ZW_REQUIRE(driver.Raise(6, 4, 3, 0) == 1);
    auto a = [&] { return static_cast<int16_t>(out[0] | out[1] << 8); };
    ZW_REQUIRE(lib.Poll(2, -1, 0x2006, out) == 0 && a() == 2 && out[2] == 31);
    ZW_REQUIRE(lib.Poll(2, static_cast<int32_t>(0x80000000), 0x500d, out) == 0 && a() == 3);
    ZW_REQUIRE(lib.Poll(2, 0x0008, 0x2006, out) == 0 && a() == 4);
    ZW_REQUIRE(lib.Poll(2, -1, 0x2006, out) == -1);
    ZW_REQUIRE(lib.Poll(2, -1, 0x500d, out) == -1);
    return 0;
}

VXI_SCENARIO_TESTS(Events,
    "EveryKindReachesThePoll",
    "OldestMatchingEventFirst",
    "FullQueueDropsTheSixtyFirst",
    "ArmedSlotsFireOnce",
    "PollDisarmsOnlyItsOwnOccurrence",
    "ReleaseClearsTheSlots",
    "PollWithIncomingErrorDoesNothing",
    "RefusedCallbackArmsNothing",
    "UnmatchableEventsAreNotQueued");
