// The hardware access core with channels of its own: what Wine cannot show
// through the real devices (other platform ids, allocation failures), and
// the mapping table's handle sequence.
#include "fake_channel.h"
#include "hardware_access.h"
#include "mapping_cases.h"
#include "test_bytes.h"
#include "test_heap.h"

#include "zwtest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

using testing::ElementsAre;

namespace {


// Port routines of the 9x path that record what they were asked.
struct PortLog {
    // Static because the port routines are plain function pointers with no object to carry state.
    // All tests share it, so a test that causes port calls must clear it afterwards.
    static inline std::vector<std::string> calls;
};
// Bit 8 is set on purpose: the 8-bit read must cut 0x1AB down to 0xAB. In16 does the same with
// 0x1ABCD, which must come out as 0xABCD.
uint32_t __stdcall In8(uint32_t port) { PortLog::calls.push_back("in8 " + std::to_string(port)); return 0x1AB; }
uint32_t __stdcall In16(uint32_t port) { PortLog::calls.push_back("in16 " + std::to_string(port)); return 0x1ABCD; }
uint32_t __stdcall In32(uint32_t port) { PortLog::calls.push_back("in32 " + std::to_string(port)); return 0x89ABCDEF; }
uint32_t __stdcall Out8(uint32_t port, uint32_t v) { PortLog::calls.push_back("out8 " + std::to_string(port) + " " + std::to_string(v)); return v; }
uint32_t __stdcall Out16(uint32_t port, uint32_t v) { PortLog::calls.push_back("out16 " + std::to_string(port) + " " + std::to_string(v)); return v; }
uint32_t __stdcall Out32(uint32_t port, uint32_t v) { PortLog::calls.push_back("out32 " + std::to_string(port) + " " + std::to_string(v)); return v; }
constexpr hbr::PortRoutines kRecordedPorts{In8, In16, In32, Out8, Out16, Out32};

OSVERSIONINFOA Version(DWORD platformId)
{
    OSVERSIONINFOA v = {};
    v.dwOSVersionInfoSize = sizeof v;
    v.dwPlatformId = platformId;
    return v;
}

// A started core over fake channels.
struct Core {
    // Declared before access, so both channels exist when it is constructed and are still there
    // when ~Core calls Stop.
    FakeChannel nt, vxd;
    hbr::HardwareAccess access{nt, vxd, kRecordedPorts};
    bool started = false;
    // The refusals are set before Start, because Start itself opens the device and, on the 9x
    // path, sends the initialisation request (code 1).
    explicit Core(DWORD platformId, bool ntMissing = false, bool vxdRefusesInit = false)
    {
        nt.refuseOpen = ntMissing;
        if (vxdRefusesInit)
            vxd.failing.insert(1);
        OSVERSIONINFOA v = Version(platformId);
        started = access.Start(&v);
    }
    // Runs after tests that have already called Stop themselves, so a second Stop must be
    // harmless.
    ~Core() { access.Stop(); }
};

// Written out as numbers, so a change to NtCode or a function number shows up as a failure here.
// For example, 0x907 << 2 is 0x241C, which under device type 0x9000 gives 0x9000241C.
constexpr uint32_t kMap = 0x9000241C, kUnmap = 0x90002420, kWrite = 0x90002418, kRead = 0x90002414;

} // namespace

TEST(HardwareCore, PlatformIdsDecideTheLoadAndThePath)
{
    {
        // Bare channels instead of Core, because Core passes a version structure to Start in every
        // case and could not try the null pointer.
        FakeChannel nt, vxd;
        hbr::HardwareAccess access(nt, vxd);
        EXPECT_FALSE(access.Start(nullptr)) << "no version information";
        access.Stop();
        OSVERSIONINFOA win32s = Version(VER_PLATFORM_WIN32s);
        EXPECT_FALSE(access.Start(&win32s));
        access.Stop();
        EXPECT_EQ(nt.opens + vxd.opens, 0);
    }
    struct Case {
        DWORD id;
        int32_t kind;
        // Only id 1 opens the VxD. Ids 3 and 77 report kind 0 but still open the NT driver, so the
        // kind alone does not tell which path is in use.
        int ntOpens, vxdOpens;
    } cases[] = {{1, 1, 0, 1}, {2, 2, 1, 0}, {3, 0, 1, 0}, {77, 0, 1, 0}};
    for (const Case& c : cases) {
        Core core(c.id);
        ASSERT_TRUE(core.started) << c.id;
        EXPECT_EQ(core.access.PlatformKind(), c.kind) << c.id;
        EXPECT_EQ(core.nt.opens, c.ntOpens) << c.id;
        EXPECT_EQ(core.vxd.opens, c.vxdOpens) << c.id;
        EXPECT_EQ(core.access.DriverLoaded(), 1) << c.id;
    }
}

TEST(HardwareCore, OtherPlatformIdsTakeTheNtPath)
{
    Core core(3);
    // 0x90002404 is the 8-bit port read, 0x901 << 2 under device type 0x9000.
    core.nt.answers[0x90002404] = {0x42};
    EXPECT_EQ(core.access.Inp(0x70), 0x42);
    EXPECT_EQ(core.access.Outpd(0x80, 5), 5u);
    core.access.DisableInterrupts();
    core.access.EnableInterrupts();
    // One request for the port read and one for the write. The two interrupt calls send nothing on
    // this path.
    ASSERT_EQ(core.nt.requests.size(), 2u);
    EXPECT_TRUE(core.vxd.requests.empty());
    EXPECT_TRUE(PortLog::calls.empty());
}

TEST(HardwareCore, StartUpTextsAndTheVxdInitialisation)
{
    {
        // The capture has to exist before the core, since the message is written while Core's
        // constructor runs Start.
        zwtest::DebugOutputCapture capture;
        Core core(2, /*ntMissing=*/true);
        EXPECT_THAT(capture.Lines(), ElementsAre("failed to initialize hbr winNT driver"));
        EXPECT_EQ(core.access.DriverLoaded(), 0);
        // Without an open device a port read gives 0 and never reaches the channel.
        EXPECT_EQ(core.access.Inp(1), 0);
        EXPECT_TRUE(core.nt.requests.empty());
        // Stopped by hand so that the close count can be checked before the destructor runs.
        core.access.Stop();
        EXPECT_EQ(core.nt.closes, 0) << "a device that never opened is not closed";
    }
    {
        zwtest::DebugOutputCapture capture;
        Core core(1);
        EXPECT_TRUE(capture.Lines().empty());
        ASSERT_EQ(core.vxd.requests.size(), 1u);
        EXPECT_EQ(core.vxd.requests[0].code, 1u);
        // The initialisation carries two bytes, the scan codes of Tab and then Escape, looked up
        // through the current keyboard layout.
        EXPECT_EQ(core.vxd.requests[0].in,
                  (Bytes{uint8_t(MapVirtualKeyA(VK_TAB, 0)), uint8_t(MapVirtualKeyA(VK_ESCAPE, 0))}));
        EXPECT_EQ(core.vxd.requests[0].outSize, 0u);
        EXPECT_EQ(core.access.DriverLoaded(), 1);
        core.access.Stop();
        EXPECT_EQ(core.vxd.closes, 1);
    }
    {
        zwtest::DebugOutputCapture capture;
        Core core(1, false, /*vxdRefusesInit=*/true);
        EXPECT_THAT(capture.Lines(), ElementsAre("failed to initialize hbr win95 VxD"));
        EXPECT_EQ(core.access.DriverLoaded(), 0);
        EXPECT_FALSE(core.vxd.IsOpen());
        // The device did open, so the refused initialisation must close it again during Start.
        // Stop has not run yet at this point.
        EXPECT_EQ(core.vxd.closes, 1);
        // Ports still work on the 9x path; the VxD operations do nothing.
        PortLog::calls.clear();
        EXPECT_EQ(core.access.Inp(0x70), 0xAB);
        EXPECT_EQ(core.access.Inpw(0x70), 0xABCD) << "zero-extended from 16 bits";
        uint8_t buffer[4];
        EXPECT_EQ(core.access.ReadPhysicalMemory(0, buffer, 4, 1), 0);
        core.access.DisableInterrupts();
        // The one request is the refused initialisation, since FakeChannel records a request
        // before it decides to fail it. The memory read and the interrupt call added none.
        EXPECT_EQ(core.vxd.requests.size(), 1u);
        EXPECT_THAT(PortLog::calls, ElementsAre("in8 112", "in16 112"));
        PortLog::calls.clear();
    }
}

TEST(HardwareCore, WindowsNinetyPortsUseTheProcessorRoutines)
{
    Core core(1);
    PortLog::calls.clear();
    EXPECT_EQ(core.access.Inpd(0x3F8), 0x89ABCDEFu);
    EXPECT_EQ(core.access.Outp(0x378, 0x12), 0x12);
    EXPECT_EQ(core.access.Outpw(0x378, 0x1234), 0x1234);
    EXPECT_EQ(core.access.Outpd(0x378, 0x12345678), 0x12345678u);
    // The log holds decimal numbers: port 0x3F8 is 1016 and 0x378 is 888, while the values 0x12,
    // 0x1234 and 0x12345678 become 18, 4660 and 305419896.
    EXPECT_THAT(PortLog::calls, ElementsAre("in32 1016", "out8 888 18", "out16 888 4660", "out32 888 305419896"));
    EXPECT_EQ(core.vxd.requests.size(), 1u) << "only the initialisation";
    PortLog::calls.clear();
}

TEST(HardwareCore, OutputBuffersAreZeroedBeforeEachRequest)
{
    Core core(2);
    uint8_t buffer[8];
    // Filled with a nonzero pattern, so handing the caller's buffer to the driver without clearing
    // it would be noticed.
    std::memset(buffer, 0xCC, sizeof buffer);
    core.access.Inp(1);
    core.access.Inpw(1);
    core.access.Inpd(1);
    core.access.ReadPhysicalMemory(0x1000, buffer, 8, 4);
    void* address;
    int32_t handle;
    core.access.MapPhysicalMemory(0x1000, 16, &address, &handle);
    ASSERT_EQ(core.nt.requests.size(), 5u);
    // FakeChannel looks at the output buffer before it copies an answer in, so the flag shows what
    // the driver would have received. A request with no output counts as zeroed.
    for (const Request& r : core.nt.requests)
        EXPECT_TRUE(r.outZeroed) << std::hex << r.code;
}

TEST(HardwareCore, AllocationFailuresOfTheWriteBlock)
{
    // Clears any failure still armed when the test ends, so that it cannot hit an allocation of a
    // later test.
    testheap::Scope heapScope;
    struct Case {
        DWORD platform;
        const char* text;
    } cases[] = {{2, "KTNewPtr fails in WriteToPhysicalMemoryEx\n"}, {1, "KTNewPtr fails in WriteToPhysicalMemoryEx95\n"}};
    for (const Case& c : cases) {
        Core core(c.platform);
        // Not zero on platform 1, where the initialisation request has already been sent.
        size_t before = core.nt.requests.size() + core.vxd.requests.size();
        zwtest::DebugOutputCapture capture;
        // Armed after the core has started, so that the next allocation is the write block and not
        // something from start-up.
        testheap::FailNth(1);
        const uint8_t data[4] = {1, 2, 3, 4};
        EXPECT_EQ(core.access.WritePhysicalMemory(0x2000, data, 4, 2), 0);
        EXPECT_THAT(capture.Lines(), ElementsAre(c.text));
        EXPECT_EQ(core.nt.requests.size() + core.vxd.requests.size(), before) << "no request";
    }
}

TEST(HardwareCore, CountsThatWouldOverflowAreRefusedBeforeAnyRequest)
{
    for (DWORD platform : {2u, 1u}) {
        Core core(platform);
        size_t before = core.nt.requests.size() + core.vxd.requests.size();
        // One byte is enough because a refused write must not touch the data. Copying the claimed
        // count would run far past it.
        static const uint8_t data[1] = {};
        // The 12-byte header added to 0xFFFFFFF4 wraps to exactly 0, and added to 0xFFFFFFFC it
        // wraps to 8. Either sum would give a block far too small for the data.
        EXPECT_EQ(core.access.WritePhysicalMemory(0, data, 0xFFFFFFF4u, 4), 0);
        EXPECT_EQ(core.access.WritePhysicalMemory(0, data, 0xFFFFFFFCu, 4), 0);
        void* address = nullptr;
        int32_t handle = 0;
        if (platform == 1) {
            // The largest range that fits: offset 0x10 plus 0xFFFFFFEF is 0xFFFFFFFF, which rounds
            // up to 0x100000 pages of 4096 bytes. Rounding by adding 4095 in 32 bits would wrap.
            // One byte more makes the sum wrap to 0, and the map is refused.
            EXPECT_EQ(core.access.MapPhysicalMemory(0x10, 0xFFFFFFEFu, &address, &handle), 1);
            EXPECT_EQ(core.vxd.requests.back().in, U32s({0, 0x100000}));
            EXPECT_EQ(core.access.MapPhysicalMemory(0x10, 0xFFFFFFF0u, &address, &handle), 0);
            // Accounts for the one map that was accepted.
            before += 1;
        }
        EXPECT_EQ(core.nt.requests.size() + core.vxd.requests.size(), before);
    }
}

TEST(HardwareCore, NullOutPointersOfTheMapAreRefused)
{
    for (DWORD platform : {2u, 1u}) {
        Core core(platform);
        size_t before = core.nt.requests.size() + core.vxd.requests.size();
        void* address = nullptr;
        int32_t handle = 0;
        EXPECT_EQ(core.access.MapPhysicalMemory(0x1000, 16, nullptr, &handle), 0);
        EXPECT_EQ(core.access.MapPhysicalMemory(0x1000, 16, &address, nullptr), 0);
        EXPECT_EQ(core.nt.requests.size() + core.vxd.requests.size(), before);
        // No answer is prepared, so the channel leaves the address at zero. The map still counts
        // as successful, because success follows from the request and not from the address.
        EXPECT_EQ(core.access.MapPhysicalMemory(0x1000, 16, &address, &handle), 1);
        EXPECT_EQ(handle, 1) << "nothing was left behind";
    }
}

// Map requests answer fixed addresses; a refused map creates the table.
void PrepareMapping(Core& core)
{
    core.nt.AnswerU32(kMap, 0xE0000000);
    core.vxd.AnswerU32(8, 0xC1000000);
    void* address = nullptr;
    int32_t handle = 0;
    // A size of 0 is refused, but only after the table has been allocated. With that allocation
    // out of the way, FailNth(1) in the callers hits the record and FailNth(2) the table's growth.
    EXPECT_EQ(core.access.MapPhysicalMemory(0xA0000, 0, &address, &handle), 0) << "creates the table";
}

TEST(HardwareCore, MapFailuresReleaseTheMappingAndLeaveNothingBehind)
{
    testheap::Scope heapScope;
    // nth allocation to fail after the table exists: 1 = the record, 2 = the table's growth.
    for (int nth : {1, 2}) {
        for (DWORD platform : {2u, 1u}) {
            Core core(platform);
            PrepareMapping(core);
            void* address = nullptr;
            int32_t handle = 0;
            // Taken with the empty table already allocated, so an equal count afterwards means
            // that the table survived and the record did not.
            int live = testheap::LiveBlocks();
            testheap::FailNth(nth);
            EXPECT_EQ(core.access.MapPhysicalMemory(0xA0010, 0x1000, &address, &handle), 0);
            EXPECT_EQ(address, nullptr);
            EXPECT_EQ(handle, 0);
            EXPECT_EQ(testheap::LiveBlocks(), live) << "the record is freed";
            // Refers into the channel's request vector, so it must be used before the next map
            // adds a request and possibly moves the elements.
            const Request& last = platform == 2 ? core.nt.requests.back() : core.vxd.requests.back();
            if (platform == 2) {
                EXPECT_EQ(last.code, kUnmap);
                EXPECT_EQ(last.in, U32s({0xE0000000}));
            } else {
                EXPECT_EQ(last.code, 9u);
                // Two pages, because 0x1000 bytes starting at offset 0x10 end at 0x1010, just
                // inside the second page.
                EXPECT_EQ(last.in, U32s({0xC1000000, 2}));
            }
            // Works without disarming anything, since the test heap forgets its failure once it
            // has fired.
            EXPECT_EQ(core.access.MapPhysicalMemory(0xA0010, 0x1000, &address, &handle), 1);
            EXPECT_EQ(handle, 1) << "no slot stayed behind";
        }
    }
}

// Handle 1 does not exist while the failed map is being undone, so this call takes the lock, finds
// nothing and sends no request. The hook that starts the thread is therefore not entered again.
DWORD WINAPI UnmapHandleOne(void* access)
{
    return DWORD(static_cast<hbr::HardwareAccess*>(access)->UnMapPhysicalMemory(1));
}

// The release after a table that cannot grow runs outside the module lock:
// another thread can use the table meanwhile.
TEST(HardwareCore, MapFailureReleasesTheMappingOutsideTheLock)
{
    testheap::Scope heapScope;
    for (DWORD platform : {2u, 1u}) {
        Core core(platform);
        PrepareMapping(core);
        void* address = nullptr;
        int32_t handle = 0;
        bool otherThreadDone = false;
        auto unmapFromAnotherThread = [&](uint32_t code) {
            if (code != kUnmap && code != 9)
                return;
            // The hook runs inside Control, on the thread that is mapping. If that thread still
            // held the module lock, the new thread would block, the wait would time out and
            // otherThreadDone would stay false.
            HANDLE thread = CreateThread(nullptr, 0, UnmapHandleOne, &core.access, 0, nullptr);
            // A deadlock guard only: the thread needs the lock and nothing else.
            otherThreadDone = WaitForSingleObject(thread, 10000) == WAIT_OBJECT_0;
            CloseHandle(thread);
        };
        core.nt.onRequest = core.vxd.onRequest = unmapFromAnotherThread;
        testheap::FailNth(2); // the table's growth
        EXPECT_EQ(core.access.MapPhysicalMemory(0xA0010, 0x1000, &address, &handle), 0);
        EXPECT_TRUE(otherThreadDone) << "platform " << platform;
        // The hook captures locals that are destroyed before core. It is removed here so that a
        // request from Stop in ~Core cannot call into them.
        core.nt.onRequest = core.vxd.onRequest = nullptr;
    }
}

TEST(HardwareCore, TableCreationFailureRefusesTheMapAndIsRetried)
{
    testheap::Scope heapScope;
    Core core(2);
    void* address = nullptr;
    int32_t handle = 0;
    // PrepareMapping is not called here, so the first allocation is the table itself. It fails
    // before any request goes out, which leaves no mapping to release.
    testheap::FailNth(1);
    EXPECT_EQ(core.access.MapPhysicalMemory(0x1000, 16, &address, &handle), 0);
    EXPECT_TRUE(core.nt.requests.empty());
    EXPECT_EQ(core.access.UnMapPhysicalMemory(1), 0);
    EXPECT_EQ(core.access.MapPhysicalMemory(0x1000, 16, &address, &handle), 1);
    EXPECT_EQ(handle, 1);
}

TEST(HardwareCore, MappingHandleSequence)
{
    for (DWORD platform : {2u, 1u}) {
        for (const mappingcases::Case& c : mappingcases::Cases()) {
            // A new core for each case, because the sequences expect an empty table whose first
            // handle is 1.
            Core core(platform);
            auto map = [&](size_t step) {
                // Both channels get the answer, as only the one for this platform is asked. The
                // address grows with the step, 0x10000 for step 0 and 0x20000 for step 1, so live
                // mappings differ.
                core.nt.AnswerU32(kMap, 0x10000 * uint32_t(step + 1));
                core.vxd.AnswerU32(8, 0x10000 * uint32_t(step + 1));
                void* address = nullptr;
                int32_t handle = 0;
                return core.access.MapPhysicalMemory(0x5000, 0x100, &address, &handle) ? handle : 0;
            };
            auto unmap = [&](int32_t handle) { return core.access.UnMapPhysicalMemory(handle); };
            EXPECT_EQ(mappingcases::Run(c, map, unmap), "") << "platform " << platform;
        }
    }
}

TEST(HardwareCore, FailedUnmapKeepsTheHandle)
{
    Core core(2);
    core.nt.AnswerU32(kMap, 0xD0000000);
    void* address;
    int32_t handle;
    ASSERT_EQ(core.access.MapPhysicalMemory(0x1000, 16, &address, &handle), 1);
    // A refused unmap must keep the record. Otherwise the second attempt would have neither a
    // valid handle nor the address 0xD0000000 to send.
    core.nt.failing.insert(kUnmap);
    EXPECT_EQ(core.access.UnMapPhysicalMemory(handle), 0);
    core.nt.failing.clear();
    EXPECT_EQ(core.access.UnMapPhysicalMemory(handle), 1);
    EXPECT_EQ(core.nt.requests.back().in, U32s({0xD0000000}));
}

TEST(HardwareCore, UnmapAllReleasesEveryMapping)
{
    testheap::Scope heapScope;
    for (DWORD platform : {2u, 1u}) {
        Core core(platform);
        FakeChannel& channel = platform == 2 ? core.nt : core.vxd;
        // Counted before the first map creates the table, so the later comparison covers the table
        // as well as the records.
        int live = testheap::LiveBlocks();
        void* address;
        int32_t handle;
        for (uint32_t a : {0x1000u, 0x2000u, 0x3000u}) {
            core.nt.AnswerU32(kMap, a);
            core.vxd.AnswerU32(8, a);
            core.access.MapPhysicalMemory(a, 16, &address, &handle);
        }
        // Leaves an empty slot in the middle, which the release of all mappings must skip: two
        // requests follow, not three.
        core.access.UnMapPhysicalMemory(2);
        size_t before = channel.requests.size();
        core.access.UnmapAllPhysicalMemory();
        ASSERT_EQ(channel.requests.size(), before + 2);
        // Byte 1 of the little-endian address tells the mappings apart: 0x3000 is stored as 00 30
        // 00 00, and 0x1000 has 0x10 in that place.
        EXPECT_EQ(channel.requests[before].in[1], 0x30) << "from the last slot down";
        EXPECT_EQ(channel.requests[before + 1].in[1], 0x10);
        EXPECT_EQ(testheap::LiveBlocks(), live) << "records and table freed";
        EXPECT_EQ(core.access.UnMapPhysicalMemory(1), 0);
        EXPECT_EQ(core.access.MapPhysicalMemory(0x1000, 16, &address, &handle), 1);
        EXPECT_EQ(handle, 1);
    }
}

TEST(HardwareCore, TaskSwitchingOperations)
{
    Core core(1);
    EXPECT_EQ(core.access.DisableTaskSwitchingKeys95(), 1);
    EXPECT_EQ(core.access.DisableTaskSwitchingKeys95(), 1);
    EXPECT_EQ(core.access.EnableTaskSwitchingKeys95(), 1);
    EXPECT_EQ(core.access.EnableTaskSwitchingKeys95(), 1);
    std::vector<uint32_t> codes;
    for (const Request& r : core.vxd.requests)
        codes.push_back(r.code);
    EXPECT_THAT(codes, ElementsAre(1u, 4u, 5u, 5u)) << "a second disable sends nothing; enable always sends";

    // A refused disable still returns 1 and is reported only as debug text. It is not remembered
    // as disabled, so the second call sends its request again and a second line appears.
    core.vxd.failing = {4, 5};
    zwtest::DebugOutputCapture capture;
    EXPECT_EQ(core.access.DisableTaskSwitchingKeys95(), 1);
    EXPECT_EQ(core.access.DisableTaskSwitchingKeys95(), 1);
    EXPECT_EQ(core.access.EnableTaskSwitchingKeys95(), 1);
    EXPECT_THAT(capture.Lines(), ElementsAre("DeviceIoControl returns FALSE in DisableTaskSwitchingKeys95\n",
                                             "DeviceIoControl returns FALSE in DisableTaskSwitchingKeys95\n",
                                             "DeviceIoControl returns FALSE in EnableTaskSwitchingKeys95\n"));
    EXPECT_EQ(core.access.RegisterTaskSwitchHotKeys(), 1);
    EXPECT_EQ(core.access.RegisterTaskSwitchHotKeys(), 1);
    EXPECT_EQ(core.access.UnregisterTaskSwitchHotKeys(), 1);
    EXPECT_EQ(core.access.UnregisterTaskSwitchHotKeys(), 1);

    // On the NT path these calls also return 1, though they do nothing with the VxD.
    Core nt(2);
    EXPECT_EQ(nt.access.DisableTaskSwitchingKeys95(), 1);
    EXPECT_EQ(nt.access.EnableTaskSwitchingKeys95(), 1);
    EXPECT_TRUE(nt.vxd.requests.empty());
}
