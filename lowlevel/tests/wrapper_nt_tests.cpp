// hbrvxdWrapper.dll in the NT personality, against the test kernel driver
// loaded by Wine's device host: every request observed in the driver's log.
#include "driver_service.h"
#include "mapping_cases.h"
#include "test_bytes.h"
#include "wrapper_api.h"

#include "zwtest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using testing::ElementsAre;

namespace {

// Drives the wrapper's API and compares each tested call with what the kernel driver logged:
// request code, input bytes and output size. The fixture starts the driver service once for the
// suite, then gives each test an emptied log, a debug output capture and a newly loaded module.
// Most tests make a call, read the newest log entry and compare it, using this helper to turn the
// logged input into comparable bytes. The log keeps a limited number of input bytes, so the helper
// cuts the length at that limit. The test that stops the service has to start it again for those
// that follow.
Bytes In(const ZariredeLogEntry& e)
{
    return Bytes(e.in, e.in + std::min<uint32_t>(e.inSize, ZARIREDE_MAX_LOGGED_BYTES));
}

class NtDriver : public testing::Test {
protected:
    // A start error is kept as text here, and SetUp then fails each test with it instead of
    // letting the test run without a driver.
    static void SetUpTestSuite() { serviceError = DriverService::Start(zwtest::ExeDir() + "\\zarirede.sys"); }
    static void TearDownTestSuite() { DriverService::Remove(); }

    // The order matters: the log is emptied and the capture begun before the module loads, so a
    // request or text produced by loading would be seen by the test.
    void SetUp() override
    {
        ASSERT_EQ(serviceError, "");
        log = std::make_unique<DriverLog>();
        ASSERT_TRUE(log->Open());
        ASSERT_TRUE(log->Reset());
        capture = std::make_unique<zwtest::DebugOutputCapture>();
        ASSERT_TRUE(api.Load()); // a fresh module state for each test
    }
    void TearDown() override
    {
        // The module is null when SetUp stopped before loading it or when a test has already freed
        // it.
        if (api.module)
            FreeLibrary(api.module);
        capture.reset();
    }

    static inline std::string serviceError;
    std::unique_ptr<DriverLog> log;
    std::unique_ptr<zwtest::DebugOutputCapture> capture;
    WrapperApi api;
};

} // namespace

TEST_F(NtDriver, LoadsWithTheDriverAndSendsNothingAtLoad)
{
    // The count is read after both the load and the DriverLoaded query, so neither of them may
    // send a request.
    EXPECT_EQ(api.DriverLoaded(), 1);
    EXPECT_EQ(log->Count(), 0u);
    EXPECT_TRUE(capture->Lines().empty());
}

TEST_F(NtDriver, PortRequests)
{
    // The rows run in order and depend on each other: an input row expects the value that an
    // earlier output row wrote to the same port. The byte and word forms pack the value directly
    // behind the 16-bit port, while Outpd pads the port to four bytes, so its value starts at
    // offset 4.
    enum Op { Outp, Outpw, Outpd, Inp, Inpw, Inpd };
    struct Case {
        Op op;
        uint32_t port, value;
        uint32_t code;
        Bytes in;
        uint32_t outSize;
        uint32_t result;
    } cases[] = {
        {Outp, 0x1378, 0xA5, 0x9000240C, {0x78, 0x13, 0xA5}, 0, 0xA5},
        {Inp, 0x1378, 0, 0x90002404, {0x78, 0x13}, 1, 0xA5},
        {Outpw, 0x2000, 0xBEEF, 0x90002410, {0x00, 0x20, 0xEF, 0xBE}, 0, 0xBEEF},
        {Inpw, 0x2000, 0, 0x90002408, {0x00, 0x20}, 2, 0xBEEF},
        {Outpd, 0x3000, 0x12345678, 0x90002428, {0x00, 0x30, 0, 0, 0x78, 0x56, 0x34, 0x12}, 0, 0x12345678},
        {Inpd, 0x3000, 0, 0x90002424, {0x00, 0x30}, 4, 0x12345678},
        // The port is the low 16 bits of its argument slot.
        {Inp, 0xFFFF1378, 0, 0x90002404, {0x78, 0x13}, 1, 0xA5},
        {Outp, 0xABCD0070, 0x7F, 0x9000240C, {0x70, 0x00, 0x7F}, 0, 0x7F},
    };
    for (const Case& c : cases) {
        uint32_t result = 0;
        switch (c.op) {
        case Outp: result = api.Outp(c.port, c.value); break;
        case Outpw: result = api.Outpw(c.port, c.value); break;
        case Outpd: result = api.Outpd(c.port, c.value); break;
        case Inp: result = api.Inp(c.port); break;
        case Inpw: result = api.Inpw(c.port); break;
        case Inpd: result = api.Inpd(c.port); break;
        }
        // The newest entry belongs to the call just made; the total checked after the loop shows
        // that no call sent an extra request.
        ZariredeLogEntry e = log->Last();
        EXPECT_EQ(result, c.result) << std::hex << c.code;
        EXPECT_EQ(e.code, c.code);
        EXPECT_EQ(In(e), c.in) << std::hex << c.code;
        EXPECT_EQ(e.outSize, c.outSize) << std::hex << c.code;
    }
    EXPECT_EQ(log->Count(), std::size(cases));
    EXPECT_TRUE(capture->Lines().empty());
}

TEST_F(NtDriver, FailedPortRequestsReturnZeroWithTheirText)
{
    for (uint32_t code : {0x90002404u, 0x90002408u, 0x90002424u, 0x9000240Cu, 0x90002410u, 0x90002428u})
        ASSERT_TRUE(log->Fail(code));
    // These two results are not checked; their two lines of text are dropped below, which leaves
    // one line for each of the six checked calls.
    api.Outp(0x10, 1);
    api.Outp(0x10, 0x22);
    EXPECT_EQ(api.Outp(0x10, 0x22), 0);
    EXPECT_EQ(api.Outpw(0x10, 0x2222), 0);
    EXPECT_EQ(api.Outpd(0x10, 0x22222222), 0u);
    EXPECT_EQ(api.Inp(0x10), 0);
    EXPECT_EQ(api.Inpw(0x10), 0);
    EXPECT_EQ(api.Inpd(0x10), 0u);
    std::vector<std::string> lines = capture->Lines();
    lines.erase(lines.begin(), lines.begin() + 2);
    EXPECT_THAT(lines, ElementsAre("DeviceIoControl returns FALSE in outp\n", "DeviceIoControl returns FALSE in outpw\n",
                                   "DeviceIoControl returns FALSE in outpd\n", "DeviceIoControl returns FALSE in inp\n",
                                   "DeviceIoControl returns FALSE in inpw\n", "DeviceIoControl returns FALSE in inpd\n"));
}

TEST_F(NtDriver, PhysicalMemoryRequests)
{
    const uint8_t data[8] = {9, 8, 7, 6, 5, 4, 3, 2};
    ASSERT_EQ(api.WriteEx(0x4440, data, 8, 2), 1);
    ZariredeLogEntry w = log->Last();
    EXPECT_EQ(w.code, 0x90002418u);
    EXPECT_EQ(w.inSize, 20u) << "the 12-byte header, then the data";
    // The header holds address, byte count and unit as three 32-bit values, and the data follows
    // at offset 12.
    Bytes expected = U32s({0x4440, 8, 2});
    expected.insert(expected.end(), data, data + 8);
    EXPECT_EQ(In(w), expected);
    EXPECT_EQ(w.outSize, 0u);

    uint8_t back[8] = {};
    // Reading with unit 4 what was written with unit 2 shows that the unit does not change the
    // order of the bytes.
    ASSERT_EQ(api.ReadEx(0x4440, back, 8, 4), 1);
    ZariredeLogEntry r = log->Last();
    EXPECT_EQ(r.code, 0x90002414u);
    EXPECT_EQ(In(r), U32s({0x4440, 8, 4}));
    EXPECT_EQ(r.outSize, 8u);
    EXPECT_EQ(Bytes(back, back + 8), Bytes(data, data + 8));

    // The plain forms are the Ex forms with unit 1.
    ASSERT_EQ(api.Read(0x4441, back, 3), 1);
    ZariredeLogEntry plain = log->Last();
    ASSERT_EQ(api.ReadEx(0x4441, back, 3, 1), 1);
    ZariredeLogEntry ex = log->Last();
    EXPECT_EQ(In(plain), In(ex));
    EXPECT_EQ(plain.outSize, ex.outSize);
    // Address 0x4441 is one byte past the start of the earlier write, so the three bytes are
    // data[1] to data[3]: 8, 7, 6.
    EXPECT_EQ(Bytes(back, back + 3), Bytes(data + 1, data + 4));
    ASSERT_EQ(api.Write(0x4450, data, 3), 1);
    EXPECT_EQ(In(log->Last()).size(), 15u);

    uint32_t count = log->Count();
    // A count of 0 succeeds even with unit 3 and a null buffer, so it is decided before the other
    // checks. The remaining rows fail: 6 is not a multiple of 4, units 3 and 0 are refused, and so
    // is a null buffer with a nonzero count.
    struct Refused {
        uint32_t count, unit;
        const void* buffer;
        int32_t result;
    } refused[] = {{0, 3, nullptr, 1}, {0, 1, back, 1}, {6, 4, back, 0}, {4, 3, back, 0}, {4, 0, back, 0},
                   {4, 1, nullptr, 0}};
    for (const Refused& c : refused) {
        EXPECT_EQ(api.ReadEx(0x10, const_cast<void*>(c.buffer), c.count, c.unit), c.result) << c.count << "/" << c.unit;
        EXPECT_EQ(api.WriteEx(0x10, c.buffer, c.count, c.unit), c.result) << c.count << "/" << c.unit;
    }
    EXPECT_EQ(log->Count(), count) << "refused without a request";
    EXPECT_TRUE(capture->Lines().empty());

    log->Fail(0x90002414);
    log->Fail(0x90002418);
    EXPECT_EQ(api.ReadEx(0x10, back, 4, 4), 0);
    // The plain Write reports its failure under the Ex name, as it goes through the Ex form.
    EXPECT_EQ(api.Write(0x10, data, 4), 0);
    EXPECT_THAT(capture->Lines(), ElementsAre("DeviceIoControl returns FALSE in ReadFromPhysicalMemoryEx\n",
                                              "DeviceIoControl returns FALSE in WriteToPhysicalMemoryEx\n"));
}

TEST_F(NtDriver, MapAndUnmapRequests)
{
    void* address = nullptr;
    int32_t handle = 0;
    EXPECT_EQ(api.Map(0xD0000, 0, &address, &handle), 0);
    EXPECT_EQ(log->Count(), 0u) << "a byte count of 0 sends nothing";
    ASSERT_EQ(api.Map(0xD0010, 0x2000, &address, &handle), 1);
    ZariredeLogEntry map = log->Last();
    EXPECT_EQ(map.code, 0x9000241Cu);
    EXPECT_EQ(In(map), U32s({0xD0010, 0x2000}));
    EXPECT_EQ(map.outSize, 4u);
    // The address is the driver's answer as it stands, although 0xD0010 is not at the start of a
    // page; the Windows 9x personality adds the offset itself.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(address), map.answer);
    EXPECT_EQ(handle, 1);

    log->Fail(0x90002420);
    EXPECT_EQ(api.Unmap(1), 0) << "a failed unmap keeps the mapping";
    // With the failure switched off, the same handle can be unmapped, which proves that the failed
    // attempt did not release it.
    log->Fail(0x90002420, false);
    ASSERT_EQ(api.Unmap(1), 1);
    ZariredeLogEntry unmap = log->Last();
    EXPECT_EQ(unmap.code, 0x90002420u);
    // The request carries the mapped address, not the handle; the module keeps the link between
    // the two.
    EXPECT_EQ(In(unmap), U32s({map.answer}));
    EXPECT_EQ(unmap.outSize, 0u);

    log->Fail(0x9000241C);
    address = nullptr;
    handle = 0;
    EXPECT_EQ(api.Map(0xD0000, 16, &address, &handle), 0);
    EXPECT_EQ(address, nullptr);
    EXPECT_EQ(handle, 0);
    EXPECT_TRUE(capture->Lines().empty()) << "the mapping operations write no text";
}

TEST_F(NtDriver, MappingHandleSequence)
{
    for (const mappingcases::Case& c : mappingcases::Cases()) {
        FreeLibrary(api.module); // a fresh table for each case
        ASSERT_TRUE(api.Load());
        // Turns a step into a handle, or 0 when mapping fails. The steps ask for separate ranges:
        // step 2 maps 0x100 bytes at 0x102000.
        auto map = [&](size_t step) {
            void* address = nullptr;
            int32_t handle = 0;
            return api.Map(0x100000 + uint32_t(step) * 0x1000, 0x100, &address, &handle) ? handle : 0;
        };
        EXPECT_EQ(mappingcases::Run(c, map, api.Unmap), "");
    }
}

TEST_F(NtDriver, InterruptSwitchingDoesNothing)
{
    api.DisableInterrupts();
    api.EnableInterrupts();
    EXPECT_EQ(api.GetInterruptState(), 0x200u);
    EXPECT_EQ(log->Count(), 0u);
    EXPECT_TRUE(capture->Lines().empty());
}

TEST_F(NtDriver, DriverMissing)
{
    FreeLibrary(api.module);
    // Cleared so that TearDown does not free the module a second time.
    api.module = nullptr;
    // The log is let go, like the module, before the service is stopped.
    log.reset();
    ASSERT_TRUE(DriverService::Stop());
    WrapperApi missing;
    {
        // The inner scope ends this capture before the next one starts, so the load message is
        // judged apart from the later calls, which must stay silent.
        zwtest::DebugOutputCapture startup;
        ASSERT_TRUE(missing.Load());
        EXPECT_THAT(startup.Lines(), ElementsAre("failed to initialize hbr winNT driver"));
    }
    zwtest::DebugOutputCapture later;
    uint8_t buffer[4] = {};
    void* address = nullptr;
    int32_t handle = 0;
    EXPECT_EQ(missing.DriverLoaded(), 0);
    EXPECT_EQ(missing.Inp(0x70), 0);
    EXPECT_EQ(missing.Outpd(0x70, 5), 0u);
    // With the driver present a count of 0 succeeds, so the check for the driver comes before the
    // check of the count.
    EXPECT_EQ(missing.ReadEx(0, buffer, 0, 1), 0) << "even a byte count of 0";
    EXPECT_EQ(missing.Write(0, buffer, 4), 0);
    EXPECT_EQ(missing.Map(0x1000, 16, &address, &handle), 0);
    EXPECT_EQ(missing.Unmap(1), 0);
    EXPECT_TRUE(later.Lines().empty());
    FreeLibrary(missing.module);
    // Later tests share this service. Storing the result in serviceError lets their SetUp report a
    // failed restart.
    serviceError = DriverService::Start(zwtest::ExeDir() + "\\zarirede.sys");
    EXPECT_EQ(serviceError, "");
}

// The suite's service does not outlive it: started anew, removed again.
TEST(DriverServiceLifetime, StartAndRemove)
{
    ASSERT_EQ(DriverService::Start(zwtest::ExeDir() + "\\zarirede.sys"), "");
    ASSERT_TRUE(DriverService::Start(zwtest::ExeDir() + "\\zarirede.sys").empty()) << "a running service is restarted";
    // The temporary log is destroyed at the end of this statement, so it is gone before the
    // service is removed.
    EXPECT_TRUE(DriverLog().Open());
    EXPECT_TRUE(DriverService::Remove());
    EXPECT_FALSE(DriverService::Exists());
    EXPECT_FALSE(DriverLog().Open()) << "the driver unloaded";
}
