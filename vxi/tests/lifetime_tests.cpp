// Library lifetime: references taken by programs and by fInitVXIlibrary,
// given back by the engine's cleanup and by fCloseVXIlibrary; the driver
// load and its retry; setup failure; unload and process exit.
#include "vxi_client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

using namespace vxitest;

namespace {

const char kLibraryName[] = "QX-VXI VI Library (Win32)";

int16_t Version(const Library& lib, ErrorCluster* cluster, int32_t* version, HostStringHandle text)
{
    return lib.version(version, text, cluster);
}

} // namespace

ZW_SCENARIO(VersionTakesTheProgramsReference)
{
    Library lib;
    ZW_REQUIRE(lib.Load());
    ZW_REQUIRE(GetModuleHandleA("qxvxint.dll") == nullptr);   // loaded on first use only
    Cluster cluster(0, 1234, "untouched");
    int32_t version = 0;
    HostStringHandle text = NewString("old");
    ZW_REQUIRE(Version(lib, &cluster, &version, text) == 0);
    ZW_REQUIRE(version == 0x500);
    ZW_REQUIRE(Text(text) == kLibraryName && (*text)->cnt == 25 && BlockSize(text) == 29);
    ZW_REQUIRE(cluster.Is(0, 1234, "untouched"));
    DriverDouble driver = Driver();
    ZW_REQUIRE(driver.IsOpen());
    ZW_REQUIRE(driver.CallCount("d_InitVXIlibrary") == 1 && driver.CallCount("GetGlobals") == 1);

    // A second call of the same program takes no second reference.
    ZW_REQUIRE(Version(lib, &cluster, &version, text) == 0);
    ZW_REQUIRE(driver.CallCount("d_InitVXIlibrary") == 1);

    // An incoming error: nothing is written.
    Cluster failed(1, -5, "earlier");
    version = 0;
    ZW_REQUIRE(Version(lib, &failed, &version, text) == 0 && version == 0);
    ZW_REQUIRE(failed.Is(1, -5, "earlier"));

    // The program ends: its reference goes and the driver side closes.
    ZW_REQUIRE(Engine().EndProgram() == 2);
    ZW_REQUIRE(!driver.IsOpen() && driver.CallCount("d_CloseVXIlibrary") == 1);
    return 0;
}

ZW_SCENARIO(CloseAsFirstCallHasNoReference)
{
    Library lib;
    ZW_REQUIRE(lib.Load());
    Cluster cluster;
    ZW_REQUIRE(lib.close(&cluster) == -1);
    ZW_REQUIRE(cluster.Is(1, -3101, "CloseVXIlibrary"));
    ZW_REQUIRE((*cluster.c.source)->cnt == 15 && BlockSize(cluster.c.source) == 19);
    ZW_REQUIRE(GetModuleHandleA("qxvxint.dll") == nullptr);
    return 0;
}

// Three programs one after another; explicit references outlive a program.
ZW_SCENARIO(ReferencesAcrossPrograms)
{
    Library lib;
    ZW_REQUIRE(lib.Load());
    EngineDouble engine = Engine();

    // Program 1: its reference and an explicit one, which it gives back.
    ZW_REQUIRE(lib.Touch() == 0);
    DriverDouble driver = Driver();
    Cluster init;
    ZW_REQUIRE(lib.init(&init) == 0 && init.Is(0, 3000, ""));
    Cluster close;
    ZW_REQUIRE(lib.close(&close) == 1 && close.Is(0, 3101, ""));
    ZW_REQUIRE(engine.EndProgram() == 2);
    ZW_REQUIRE(!driver.IsOpen() && driver.CallCount("d_CloseVXIlibrary") == 1);

    // Program 2: fInitVXIlibrary first takes the program's reference and its own.
    Cluster init2;
    ZW_REQUIRE(lib.init(&init2) == 0 && init2.Is(0, 3000, ""));
    ZW_REQUIRE(driver.IsOpen() && driver.CallCount("d_InitVXIlibrary") == 2);
    ZW_REQUIRE(engine.EndProgram() == 2);
    ZW_REQUIRE(driver.IsOpen());          // the explicit reference stays

    // Program 3 takes its own and closes the explicit one of program 2.
    ZW_REQUIRE(lib.Touch() == 0);
    Cluster close3;
    ZW_REQUIRE(lib.close(&close3) == 1);
    ZW_REQUIRE(driver.IsOpen());
    ZW_REQUIRE(engine.EndProgram() == 2);
    ZW_REQUIRE(!driver.IsOpen());
    ZW_REQUIRE(driver.CallCount("d_InitVXIlibrary") == 2 && driver.CallCount("d_CloseVXIlibrary") == 2);

    // Program 4: closes both of its references itself; the engine's later
    // cleanup with the count at 0 changes nothing.
    Cluster init4;
    ZW_REQUIRE(lib.init(&init4) == 0);
    Cluster c1, c2, c3;
    ZW_REQUIRE(lib.close(&c1) == 1);
    ZW_REQUIRE(lib.close(&c2) == 0 && c2.Is(0, 3100, ""));   // the release's status 0
    ZW_REQUIRE(lib.close(&c3) == -1 && c3.Is(1, -3101, "CloseVXIlibrary"));
    ZW_REQUIRE(engine.EndProgram() == 2);
    ZW_REQUIRE(driver.CallCount("d_CloseVXIlibrary") == 3);
    return 0;
}

ZW_SCENARIO(CloseWithIncomingError)
{
    Library lib;
    ZW_REQUIRE(lib.Load());
    Cluster init;
    ZW_REQUIRE(lib.init(&init) == 0);   // two references

    // After a failed fInitVXIlibrary nothing is dropped.
    Cluster failedInit(1, -3099, "InitVXIlibrary");
    ZW_REQUIRE(lib.close(&failedInit) == 0 && failedInit.Is(1, -3099, "InitVXIlibrary"));
    // Any other incoming error: a reference is dropped, the cluster stays.
    Cluster other(1, -3305, "WSrd");
    ZW_REQUIRE(lib.close(&other) == 1 && other.Is(1, -3305, "WSrd"));
    Cluster last;
    ZW_REQUIRE(lib.close(&last) == 0 && !Driver().IsOpen());
    return 0;
}

ZW_SCENARIO(RacingFirstCallsOpenTheDriverOnce)
{
    Library lib;
    ZW_REQUIRE(lib.Load());
    std::atomic<bool> go{false};
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            while (!go)
                std::this_thread::yield();
            if (lib.Touch() != 0)
                ++failures;
        });
    go = true;
    for (auto& t : threads)
        t.join();
    ZW_REQUIRE(failures == 0);
    DriverDouble driver = Driver();
    ZW_REQUIRE(driver.CallCount("d_InitVXIlibrary") == 1 && driver.IsOpen());
    ZW_REQUIRE(Engine().EndProgram() == 2);   // one reference was taken
    ZW_REQUIRE(!driver.IsOpen());
    return 0;
}

// Racing first calls while the driver refuses to open: none waits forever,
// none reports success, and nothing stays registered.
ZW_SCENARIO(RacingFirstCallsWhenSetupFails)
{
    Library lib;
    ZW_REQUIRE(lib.Load());
    ZW_REQUIRE(LoadLibraryA("qxvxint.dll") != nullptr);
    Driver().ScriptStatus("d_InitVXIlibrary", -5, 0);
    std::atomic<bool> go{false};
    std::atomic<int> fortyAndUntouched{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            Cluster cluster(0, 7, "kept");
            while (!go)
                std::this_thread::yield();
            if (lib.init(&cluster) == 40 && cluster.Is(0, 7, "kept"))
                ++fortyAndUntouched;
        });
    go = true;
    for (auto& t : threads)
        t.join();
    ZW_REQUIRE(fortyAndUntouched == 8);
    ZW_REQUIRE(!Driver().IsOpen());
    ZW_REQUIRE(Engine().EndProgram() == 0);
    return 0;
}

// The program's registration is in place but its references are gone:
// the first-reference wait ends instead of spinning.
ZW_SCENARIO(WaitEndsWhenNobodyTakesTheReference)
{
    Library lib;
    ZW_REQUIRE(lib.Load());
    Cluster init, c1, c2;
    ZW_REQUIRE(lib.init(&init) == 0);
    ZW_REQUIRE(lib.close(&c1) == 1 && lib.close(&c2) == 0);
    ZW_REQUIRE(!Driver().IsOpen());
    ZW_REQUIRE(lib.Touch() == 0);       // ensure step gave 40; the export goes on
    ZW_REQUIRE(Driver().CallCount("d_InitVXIlibrary") == 1);
    // fInitVXIlibrary opens the driver side again with its own reference.
    Cluster init2;
    ZW_REQUIRE(lib.init(&init2) == 0 && init2.Is(0, 3000, ""));
    ZW_REQUIRE(Driver().IsOpen() && Driver().CallCount("d_InitVXIlibrary") == 2);
    return 0;
}

namespace {

// The ensure step's result, as fGetMyLA returns it.
int16_t Ensured(const Library& lib)
{
    auto getMyLA = zwtest::ProcAs<MyLAFn>(lib.module, "fGetMyLA");
    int16_t la = 0;
    Cluster cluster;
    return getMyLA(&la, &cluster);
}

struct LateWaiter {
    const Library* lib;
    std::thread thread;
    std::atomic<int> result{-1000};
    std::atomic<bool> returned{false};
};

// Runs while a new first-reference attempt is under way: a second caller
// of the same program finds the registration in place and waits. It may not
// return before the attempt it waits for has ended.
void StartLateWaiter(void* context)
{
    auto* waiter = static_cast<LateWaiter*>(context);
    waiter->thread = std::thread([waiter] {
        waiter->result = Ensured(*waiter->lib);
        waiter->returned = true;
    });
    for (int i = 0; i < 50 && !waiter->returned; ++i)
        Sleep(10);
}

} // namespace

// An earlier attempt failed; the waiter of the next one reports its outcome.
ZW_SCENARIO(WaiterReportsTheAttemptItWaitedFor)
{
    Library lib;
    ZW_REQUIRE(lib.Load());
    ZW_REQUIRE(LoadLibraryA("qxvxint.dll") != nullptr);
    DriverDouble driver = Driver();
    driver.ScriptStatus("d_InitVXIlibrary", -5, 1);
    ZW_REQUIRE(Ensured(lib) == 40);
    ZW_REQUIRE(!driver.IsOpen());

    // The next attempt registers the program (call 1) and its reference
    // (call 2); the waiter starts between them.
    LateWaiter waiter{&lib};
    Engine().HookCall("RTSetCleanupProc", 2, &StartLateWaiter, &waiter);
    int16_t taker = Ensured(lib);
    ZW_REQUIRE(waiter.thread.joinable());
    waiter.thread.join();
    ZW_REQUIRE(taker == 0 && driver.IsOpen());
    ZW_REQUIRE(waiter.result == 0);
    ZW_REQUIRE(driver.CallCount("d_InitVXIlibrary") == 2);
    return 0;
}

ZW_SCENARIO(FailedSetupLeavesNothingBehind)
{
    Library lib;
    ZW_REQUIRE(lib.Load());
    ZW_REQUIRE(LoadLibraryA("qxvxint.dll") != nullptr);   // the same copy the library loads
    DriverDouble driver = Driver();
    EngineDouble engine = Engine();

    // The ensure step's setup and fInitVXIlibrary's own both fail.
    driver.ScriptStatus("d_InitVXIlibrary", -5, 2);
    Cluster init(0, 11, "kept");
    ZW_REQUIRE(lib.init(&init) == 40);
    ZW_REQUIRE(init.Is(0, 11, "kept"));
    ZW_REQUIRE(driver.CallCount("d_InitVXIlibrary") == 2 && !driver.IsOpen());
    ZW_REQUIRE(engine.EndProgram() == 0);   // no registration stays behind

    // The next call sets up again and succeeds.
    Cluster init2;
    ZW_REQUIRE(lib.init(&init2) == 0 && init2.Is(0, 3000, ""));
    ZW_REQUIRE(driver.IsOpen() && driver.CallCount("d_InitVXIlibrary") == 3);
    ZW_REQUIRE(engine.EndProgram() == 2);
    ZW_REQUIRE(driver.IsOpen());   // fInitVXIlibrary's reference
    return 0;
}

ZW_SCENARIO(UnloadWithReferenceHeld)
{
    Library lib;
    ZW_REQUIRE(lib.Load());
    Cluster init;
    ZW_REQUIRE(lib.init(&init) == 0);
    DriverDouble driver = Driver();
    ZW_REQUIRE(driver.IsOpen());
    ZW_REQUIRE(FreeLibrary(lib.module));
    ZW_REQUIRE(GetModuleHandleA("zwVXI.dll") == nullptr);
    ZW_REQUIRE(!driver.IsOpen() && driver.CallCount("d_CloseVXIlibrary") == 1);
    ZW_REQUIRE(Engine().EndProgram() == 0);   // the engine holds no procedure of the unloaded module

    Library again;
    ZW_REQUIRE(again.Load());
    Cluster init2;
    ZW_REQUIRE(again.init(&init2) == 0 && driver.IsOpen());
    return 0;
}

ZW_SCENARIO(UnloadWithoutAnyCall)
{
    Library lib;
    ZW_REQUIRE(lib.Load());
    ZW_REQUIRE(FreeLibrary(lib.module));
    ZW_REQUIRE(Engine().CallCount("RTSetCleanupProc") == 0);
    return 0;
}

ZW_SCENARIO(ExitWithReferenceHeld)
{
    Library lib;
    ZW_REQUIRE(lib.Load());
    Cluster init;
    ZW_REQUIRE(lib.init(&init) == 0);
    return 0;
}

ZW_SCENARIO(MissingDriverLibraryIsRetried)
{
    // Only this executable's own folder may hold the driver library.
    ZW_REQUIRE(SetCurrentDirectoryA(zwtest::ExeDir().c_str()));
    Library lib;
    ZW_REQUIRE(lib.Load());
    int32_t version = 0;
    HostStringHandle text = NewString("t");
    Cluster cluster(0, 55, "keep");
    ZW_REQUIRE(lib.version(&version, text, &cluster) == -32768);
    ZW_REQUIRE(version == 0 && Text(text) == "t" && cluster.Is(0, 55, "keep"));

    Cluster init;
    ZW_REQUIRE(lib.init(&init) == -32768 && init.Is(1, -3099, "InitVXIlibrary"));
    ZW_REQUIRE(lib.close(&init) == 0 && init.Is(1, -3099, "InitVXIlibrary"));
    Cluster close;
    ZW_REQUIRE(lib.close(&close) == -1 && close.Is(1, -3101, "CloseVXIlibrary"));
    uint8_t out[16] = {};
    Cluster poll(0, 9, "p");
    ZW_REQUIRE(lib.Poll(1, 0, 0x1001, out, 9, "Poll", &poll) == -32768 && poll.Is(0, 9, "p"));
    ZW_REQUIRE(Engine().CallCount("RTSetCleanupProc") == 0);

    // The driver library appears; the next call loads it.
    char source[MAX_PATH];
    ZW_REQUIRE(GetEnvironmentVariableA("ZWVXI_TEST_DRIVER", source, MAX_PATH) > 0);
    ZW_REQUIRE(CopyFileA(source, (zwtest::ExeDir() + "\\qxvxint.dll").c_str(), FALSE));
    ZW_REQUIRE(lib.version(&version, text, &cluster) == 0 && version == 0x500);
    ZW_REQUIRE(Driver().IsOpen() && Driver().CallCount("d_InitVXIlibrary") == 1);
    return 0;
}

VXI_SCENARIO_TESTS(Lifetime,
    "VersionTakesTheProgramsReference",
    "CloseAsFirstCallHasNoReference",
    "ReferencesAcrossPrograms",
    "CloseWithIncomingError",
    "RacingFirstCallsOpenTheDriverOnce",
    "RacingFirstCallsWhenSetupFails",
    "WaitEndsWhenNobodyTakesTheReference",
    "FailedSetupLeavesNothingBehind",
    "WaiterReportsTheAttemptItWaitedFor",
    "UnloadWithReferenceHeld",
    "UnloadWithoutAnyCall");

TEST(Lifetime, ProcessExitCallsNoDriver)
{
    auto child = zwtest::ChildProcess::Scenario("ExitWithReferenceHeld", {.captureDebugOutput = true});
    ASSERT_TRUE(child->Started());
    EXPECT_EQ(child->Wait(30000), std::optional<DWORD>(0));
    auto lines = child->DebugOutput();
    auto has = [&](const std::string& text) {
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
    };
    EXPECT_TRUE(has("qxvxint: d_InitVXIlibrary"));
    EXPECT_FALSE(has("qxvxint: d_CloseVXIlibrary"));
}

TEST(Lifetime, MissingDriverLibraryIsRetried)
{
    EXPECT_EQ(RunWithoutDriver("MissingDriverLibraryIsRetried"), 0);
}
