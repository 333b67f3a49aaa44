// Word serial exchanges through the wrappers with the driver double's
// devices: a commander writing to and reading from a device (replies
// shorter than asked, time-outs, commands with responses), and a servant
// read that the driver completes later and fPollHandler hands over.
#include "vxi_client.h"

#include <gtest/gtest.h>

using namespace vxitest;

namespace {

using WriteFn = int16_t (*)(const int16_t*, HostStringHandle, const int16_t*, uint32_t*, ErrorCluster*);
using CommandFn = int16_t (*)(const int16_t*, const int16_t*, const uint8_t*, void*, ErrorCluster*);
using LongCommandFn = int16_t (*)(const int16_t*, const int32_t*, const uint8_t*, void*, ErrorCluster*);
using ResponseFn = int16_t (*)(const int16_t*, void*, ErrorCluster*);
using SetTimeoutFn = int16_t (*)(const int32_t*, int32_t*, ErrorCluster*);
using GetTimeoutFn = int16_t (*)(int32_t*, ErrorCluster*);
using ServantWriteFn = int16_t (*)(HostStringHandle, const int16_t*, ErrorCluster*);

constexpr uint16_t kServantReadDone = 0x3108;
constexpr uint16_t kServantWriteDone = 0x3209;

int16_t Read(const Library& lib, int16_t la, HostStringHandle string, int32_t count, int32_t* received,
             ErrorCluster* cluster)
{
    int16_t mode = 0;
    return lib.Export<WSrdFn>("fWSrd")(&la, string, &count, &mode, received, cluster);
}

} // namespace

ZW_SCENARIO(CommanderExchangesWithADevice)
{
    Library lib;
    ZW_REQUIRE(lib.Load());
    ZW_REQUIRE(lib.Touch() == 0);
    DriverDouble driver = Driver();
    int16_t la = 24, mode = 0;
    Cluster created;
    ZW_REQUIRE(lib.Export<CreateFn>("fCreateDevInfo")(&la, &created) == 0 && created.Is(0, 3200, ""));

    // A query written in place, a reply shorter than asked.
    HostStringHandle query = NewString("*IDN?\n");
    uint32_t written = 0;
    Cluster cluster;
    ZW_REQUIRE(lib.Export<WriteFn>("fWSwrt")(&la, query, &mode, &written, &cluster) == 0 && written == 6);
    ZW_REQUIRE(driver.DeviceWritten(24) == "*IDN?\n" && Text(query) == "*IDN?\n");
    ZW_REQUIRE(driver.DeviceReply(24, "CORVANE,DMM,7\n"));
    HostStringHandle reply = NewString("");
    int32_t received = -1;
    ZW_REQUIRE(Read(lib, la, reply, 100, &received, &cluster) == 0 && cluster.Is(0, 3300, ""));
    ZW_REQUIRE(received == 14 && Text(reply) == "CORVANE,DMM,7\n" && BlockSize(reply) == 18);

    // A reply longer than asked comes in two reads.
    ZW_REQUIRE(driver.DeviceReply(24, "0123456789"));
    ZW_REQUIRE(Read(lib, la, reply, 4, &received, &cluster) == 0 && Text(reply) == "0123");
    ZW_REQUIRE(Read(lib, la, reply, 40, &received, &cluster) == 0 && Text(reply) == "456789");

    // Nothing to read: a time-out, an empty string, and the group's error code.
    Cluster timedOut;
    ZW_REQUIRE(Read(lib, la, reply, 16, &received, &timedOut) == DriverDouble::kTimeout);
    ZW_REQUIRE(timedOut.Is(1, DriverDouble::kTimeout - 3300, "WSrd"));
    ZW_REQUIRE(received == 0 && Text(reply).empty() && BlockSize(reply) == 4);

    // A device that does not exist.
    int16_t absent = 99;
    Cluster noDevice;
    ZW_REQUIRE(lib.Export<WriteFn>("fWSwrt")(&absent, query, &mode, &written, &noDevice) == DriverDouble::kNoDevice);
    ZW_REQUIRE(noDevice.Is(1, DriverDouble::kNoDevice - 3300, "WSwrt"));

    // Commands: one that wants a response, one that does not, a long one,
    // and a response that is not there.
    ZW_REQUIRE(driver.DeviceResponse(24, 0xFFFE) && driver.DeviceResponse(24, 0x12345678));
    int16_t command = static_cast<int16_t>(0xCFFF);
    uint8_t wants = 1, none = 0;
    uint16_t response = 0;
    ZW_REQUIRE(lib.Export<CommandFn>("fWScmd")(&la, &command, &wants, &response, &cluster) == 0 && response == 0xFFFE);
    ZW_REQUIRE(lib.Export<CommandFn>("fWScmd")(&la, &command, &none, &response, &cluster) == 0);
    int32_t longCommand = 0x00FE1234;
    uint32_t longResponse = 0;
    ZW_REQUIRE(lib.Export<LongCommandFn>("fWSLcmd")(&la, &longCommand, &wants, &longResponse, &cluster) == 0);
    ZW_REQUIRE(longResponse == 0x12345678);
    ZW_REQUIRE((driver.DeviceCommands(24) == std::vector<uint32_t>{0xCFFF, 0xCFFF, 0x00FE1234}));
    Cluster noResponse;
    ZW_REQUIRE(lib.Export<ResponseFn>("fWSresp")(&la, &response, &noResponse) == DriverDouble::kTimeout);
    ZW_REQUIRE(noResponse.Is(1, DriverDouble::kTimeout - 3300, "WSresp"));

    // The time-out setting.
    int32_t timeout = 2500, actual = 0, now = 0;
    ZW_REQUIRE(lib.Export<SetTimeoutFn>("fWSsetTmo")(&timeout, &actual, &cluster) == 0 && actual == 2500);
    ZW_REQUIRE(lib.Export<GetTimeoutFn>("fWSgetTmo")(&now, &cluster) == 0 && now == 2500);

    for (HostStringHandle h : {query, reply})
        DSDisposeHandle(reinterpret_cast<HostHandle>(h));
    return 0;
}

ZW_SCENARIO(ServantReadCompletedLater)
{
    Library lib;
    ZW_REQUIRE(lib.Load());
    ZW_REQUIRE(lib.Touch() == 0);
    DriverDouble driver = Driver();
    EngineDouble engine = Engine();
    auto servantRead = lib.Export<WSSrdFn>("fWSSrd");
    Cluster enabled;
    ZW_REQUIRE(lib.Export<ClusterOnlyFn>("fWSSenable")(&enabled) == 0 && enabled.Is(0, 3400, ""));

    // The program arms its occurrence for the completion, then starts the read.
    uint8_t out[16];
    HostStringHandle data = NewString("stale");
    std::memcpy(out + 6, &data, sizeof data);
    ZW_REQUIRE(lib.Poll(80, 0, kServantReadDone, out) == -1);
    int32_t count = 8;
    int16_t mode = 0;
    Cluster started;
    ZW_REQUIRE(servantRead(&count, &mode, &started) == 0 && started.Is(0, 3400, ""));
    ZW_REQUIRE(driver.ServantPending() == 8);

    // A second read while the first is pending is refused and changes
    // nothing, also one that asks for no bytes.
    Cluster second, empty;
    ZW_REQUIRE(servantRead(&count, &mode, &second) == -2 && second.Is(1, -3402, "WSSrd"));
    int32_t none = 0;
    ZW_REQUIRE(servantRead(&none, &mode, &empty) == -2 && empty.Is(1, -3402, "WSSrd"));
    ZW_REQUIRE(driver.ServantPending() == 8 && driver.CallCount("WSSrd") == 1);

    // The commander's bytes arrive; the completion fires the occurrence from
    // the driver's thread, and the poll hands the bytes over.
    ZW_REQUIRE(driver.ServantDeliver("abc") == 3);
    ZW_REQUIRE(engine.WaitOccur(80, 1, 5000));
    Cluster polled;
    ZW_REQUIRE(lib.Poll(80, 0, kServantReadDone, out, 4, "Servant read", &polled) == 0);
    ZW_REQUIRE(polled.Is(0, 3400, ""));
    uint32_t received;
    std::memcpy(&received, out + 2, 4);
    ZW_REQUIRE(out[0] == 0 && out[1] == 0 && received == 3);
    ZW_REQUIRE(Text(data) == "abc" && BlockSize(data) == 7);

    // Collected: the next read is accepted; more bytes than it asked for are cut.
    Cluster next;
    count = 4;
    ZW_REQUIRE(servantRead(&count, &mode, &next) == 0);
    ZW_REQUIRE(lib.Poll(81, 0, kServantReadDone, out) == -1);
    ZW_REQUIRE(driver.ServantDeliver("wxyz0123") == 4);
    ZW_REQUIRE(engine.WaitOccur(81, 1, 5000));

    // A string the engine cannot resize loses nothing: the poll fails, the
    // string and the record stay as they were, the read stays pending and
    // its completion queued, and the next poll collects it.
    std::memset(out, 0xEE, 6);
    engine.FailCall("DSSetHandleSize", 1);
    Cluster noRoom, meanwhile;
    ZW_REQUIRE(lib.Poll(81, 0, kServantReadDone, out, 4, "Servant read", &noRoom) == -1);
    ZW_REQUIRE(noRoom.Is(1, -3401, "Servant read"));
    ZW_REQUIRE(Text(data) == "abc" && BlockSize(data) == 7 && out[0] == 0xEE && out[5] == 0xEE);
    ZW_REQUIRE(servantRead(&count, &mode, &meanwhile) == -2);
    ZW_REQUIRE(lib.Poll(81, 0, kServantReadDone, out) == 0 && Text(data) == "wxyz");
    std::memcpy(&received, out + 2, 4);
    ZW_REQUIRE(out[0] == 0 && out[1] == 0 && received == 4);
    ZW_REQUIRE(lib.Poll(81, 0, kServantReadDone, out) == -1);

    // A read the driver refuses leaves nothing pending.
    Cluster disabled, refused, after;
    ZW_REQUIRE(lib.Export<ClusterOnlyFn>("fWSSdisable")(&disabled) == 0);
    ZW_REQUIRE(servantRead(&count, &mode, &refused) == DriverDouble::kInvalid);
    ZW_REQUIRE(refused.Is(1, DriverDouble::kInvalid - 3400, "WSSrd"));
    ZW_REQUIRE(lib.Export<ClusterOnlyFn>("fWSSenable")(&enabled) == 0);
    ZW_REQUIRE(servantRead(&count, &mode, &after) == 0);

    // A servant write completes from the driver's thread too.
    HostStringHandle reply = NewString("+0.125\n");
    ZW_REQUIRE(lib.Poll(82, 0, kServantWriteDone, out) == -1);
    Cluster wrote;
    ZW_REQUIRE(lib.Export<ServantWriteFn>("fWSSwrt")(reply, &mode, &wrote) == 0 && wrote.Is(0, 3400, ""));
    ZW_REQUIRE(engine.WaitOccur(82, 1, 5000));
    ZW_REQUIRE(lib.Poll(82, 0, kServantWriteDone, out) == 0);
    std::memcpy(&received, out + 2, 4);
    ZW_REQUIRE(received == 7 && driver.ServantWritten() == "+0.125\n");

    for (HostStringHandle h : {data, reply})
        DSDisposeHandle(reinterpret_cast<HostHandle>(h));
    return 0;
}

// A servant read whose buffer the heap cannot give, or that asks for no bytes,
// reaches no driver; the release of the driver side frees a pending one.
ZW_SCENARIO(ServantReadRefusalsAndRelease)
{
    Library lib;
    ZW_REQUIRE(lib.Load());
    ZW_REQUIRE(lib.Touch() == 0);
    DriverDouble driver = Driver();
    auto servantRead = lib.Export<WSSrdFn>("fWSSrd");
    Cluster enabled;
    ZW_REQUIRE(lib.Export<ClusterOnlyFn>("fWSSenable")(&enabled) == 0);
    int16_t mode = 0;
    for (int32_t count : {0, -5, 0x7FFFFFF0}) {
        Cluster refused;
        ZW_REQUIRE(servantRead(&count, &mode, &refused) == -1 && refused.Is(1, -3401, "WSSrd"));
    }
    ZW_REQUIRE(driver.CallCount("WSSrd") == 0);
    int32_t count = 16;
    Cluster started;
    ZW_REQUIRE(servantRead(&count, &mode, &started) == 0);
    ZW_REQUIRE(Engine().EndProgram() == 2 && !driver.IsOpen());

    // Opened again: the library holds no pending read any more.
    ZW_REQUIRE(lib.Touch() == 0);
    Cluster disabled, again;
    ZW_REQUIRE(lib.Export<ClusterOnlyFn>("fWSSdisable")(&disabled) == 0);
    ZW_REQUIRE(lib.Export<ClusterOnlyFn>("fWSSenable")(&enabled) == 0);
    ZW_REQUIRE(servantRead(&count, &mode, &again) == 0);
    return 0;
}

VXI_SCENARIO_TESTS(WordSerial, "CommanderExchangesWithADevice", "ServantReadCompletedLater",
                   "ServantReadRefusalsAndRelease");
