// The driver double as its callers see it: every entry by name with its own
// argument count, scripted statuses, handlers called from its threads.
#include "qxvxint_controls.h"
#include "zwtest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <vector>

// Exercises the double as a program that binds its entries by name would: a name is looked up in
// the loaded DLL, called with a list of 32-bit words, and the result, the call log and the
// handlers' records are compared with what was passed. DriverDouble scripts and inspects the same
// loaded copy. The DLL stays loaded between tests and keeps its state, so each test that calls
// into it resets it first. Handlers report through shared globals, whose call count is zeroed
// before each measured run.
extern "C" uint32_t CallWords(void* fn, int32_t count, const uint32_t* words, int32_t* removed);

namespace {

// One table serves two tests: the export test takes every name, while the call test skips rows
// with a negative word count.
struct EntryCase {
    const char* name;
    int words;  // -1: bound by callers but never called
};

// The driver library's entries with the argument words that callers pass.
const EntryCase kEntries[] = {
    {"d_InitVXIlibrary", 0}, {"d_CloseVXIlibrary", 0}, {"GetGlobals", 0}, {"CreateDevInfo", 1},
    {"FindDevLA", 8}, {"GetDevInfo", -1}, {"GetDevInfoLong", 3}, {"GetDevInfoShort", 3},
    {"GetDevInfoStr", 3}, {"SetDevInfo", -1}, {"SetDevInfoLong", 3}, {"SetDevInfoShort", 3},
    {"SetDevInfoStr", 3}, {"WSabort", 2}, {"WSclr", 1}, {"WScmd", 4}, {"WSEcmd", 5},
    {"WSgetTmo", 1}, {"WSLcmd", 4}, {"WSresp", 2}, {"WSLresp", 2}, {"WSsetTmo", 2},
    {"WStrg", 1}, {"WSrd", 5}, {"WSrdf", -1}, {"WSwrt", 5}, {"WSwrtf", -1},
    {"GenProtError", 1}, {"RespProtError", 0}, {"WSSenable", 0}, {"WSSdisable", 0},
    {"WSSrd", 3}, {"WSSwrt", 3}, {"WSSabort", 1}, {"WSSsendResp", 1}, {"WSSnoResp", 0},
    {"WSSLsendResp", 1}, {"WSSLnoResp", 0}, {"SetWSSwrtHandler", 1}, {"SetWSSrdHandler", 1},
    {"SetWSScmdHandler", 1}, {"SetWSSLcmdHandler", 1}, {"SetWSSEcmdHandler", 1},
    {"GetWSSwrtHandler", 0}, {"GetWSSrdHandler", 0}, {"GetWSScmdHandler", 0},
    {"GetWSSLcmdHandler", 0}, {"GetWSSEcmdHandler", 0}, {"DefaultWSSrdHandler", -1},
    {"DefaultWSSwrtHandler", -1}, {"DefaultWSScmdHandler", -1}, {"DefaultWSSLcmdHandler", -1},
    {"DefaultWSSEcmdHandler", -1}, {"MapVXIAddressSize", 1}, {"MapVXIAddress", 5},
    {"UnMapVXIAddress", 1}, {"GetWindowRange", 3}, {"SetPrivilege", 2}, {"GetPrivilege", 2},
    {"SetByteOrder", 2}, {"GetByteOrder", 2}, {"SaveContext", -1}, {"RestoreContext", -1},
    {"SetContext", 2}, {"GetContext", 2}, {"VXIpeek", 3}, {"VXIpoke", 3},
    {"GetVXIbusStatus", 2}, {"GetVXIbusStatusInd", 3}, {"ClearBusError", -1},
    {"DisableBlockMode", -1}, {"EnableBlockMode", -1}, {"VXIin", 4}, {"VXIout", 4},
    {"VXIinReg", 3}, {"VXIoutReg", 3}, {"VXImove", 6}, {"GetMyLA", 0}, {"VXImemAlloc", 3},
    {"VXImemCopy", 4}, {"VXImemFree", 1}, {"VXIinLR", 3}, {"VXIoutLR", 3}, {"LPeek", -1},
    {"LPoke", -1}, {"SetMODID", 2}, {"ReadMODID", 1}, {"SignalEnq", 1}, {"SignalJam", 1},
    {"SignalDeq", 3}, {"EnableSignalInt", 0}, {"DisableSignalInt", 0}, {"RouteSignal", 2},
    {"WaitForSignal", 5}, {"SetSignalHandler", 2}, {"GetSignalHandler", 1},
    {"DefaultSignalHandler", -1}, {"RouteVXIint", 2}, {"EnableVXIint", 2},
    {"DisableVXIint", 2}, {"EnableVXItoSignalInt", 2}, {"DisableVXItoSignalInt", 2},
    {"AssertVXIint", 3}, {"DeAssertVXIint", 2}, {"AcknowledgeVXIint", 3},
    {"VXIintAcknowledgeMode", 2}, {"SetVXIintHandler", 2}, {"GetVXIintHandler", 1},
    {"DefaultVXIintHandler", -1}, {"SrcTrig", 4}, {"EnableTrigSense", 3},
    {"DisableTrigSense", 2}, {"WaitForTrig", 3}, {"AcknowledgeTrig", 2}, {"SetTrigHandler", 2},
    {"GetTrigHandler", 1}, {"TrigAssertConfig", 3}, {"TrigCntrConfig", 4},
    {"TrigExtConfig", 3}, {"TrigTickConfig", 5}, {"MapTrigToTrig", 4}, {"UnMapTrigToTrig", 3},
    {"DefaultTrigHandler", -1}, {"DefaultTrigHandler2", -1}, {"EnableACfail", 1},
    {"DisableACfail", 1}, {"SetACfailHandler", 1}, {"GetACfailHandler", 0},
    {"SetBusErrorHandler", 1}, {"GetBusErrorHandler", 0}, {"SetClockHandler", -1},
    {"GetClockHandler", -1}, {"EnableSoftReset", 0}, {"DisableSoftReset", 0},
    {"SetSoftResetHandler", 1}, {"GetSoftResetHandler", 0}, {"EnableSysfail", 1},
    {"DisableSysfail", 1}, {"SetSysfailHandler", 1}, {"GetSysfailHandler", 0},
    {"EnableSysreset", 1}, {"DisableSysreset", 1}, {"SetSysresetHandler", 1},
    {"GetSysresetHandler", 0}, {"AssertSysreset", 2}, {"DefaultACfailHandler", -1},
    {"DefaultBusErrorHandler", -1}, {"DefaultClockHandler", -1}, {"DefaultSoftResetHandler", -1},
    {"DefaultSysfailHandler", -1}, {"DefaultSysresetHandler", -1}, {"MapTTLtrig", 3},
    {"MapECLtrig", 3}, {"MapVXIint", 3}, {"MapUtilBus", 2},
};

// The names that DriverDouble looks up at run time. A name missing there aborts the whole test
// process, whereas the export test reports it as an ordinary failure.
const char* const kControls[] = {
    "QxDblScriptStatus", "QxDblCallCount", "QxDblCallLogSize", "QxDblCallAt", "QxDblLastArgs",
    "QxDblReset", "QxDblHandler", "QxDblIsOpen", "QxDblDeliveryThreadId", "QxDblBusErrorCounter",
    "QxDblSetBusErrorCounter", "QxDblRaise", "QxDblStartProducers", "QxDblGrantCredit",
    "QxDblJoinProducers", "QxDblUndelivered", "QxDblHookCall", "QxDblScriptResult", "QxDblPlainEntries",
    "QxDblLogCalls", "QxDblBusSilence", "QxDblBusRead", "QxDblBusWrite", "QxDblWindowCount", "QxDblSetMyLA",
    "QxDblDeviceReply", "QxDblDeviceResponse", "QxDblDeviceWritten", "QxDblDeviceCommands", "QxDblSetDeviceText",
    "QxDblServantDeliver", "QxDblServantPending", "QxDblServantWritten", "QxDblSharedBlocks",
};

// Each call adds a reference to the same module, and no test releases one, so handles and function
// addresses stay valid and the double's state carries over from test to test.
HMODULE LoadDouble()
{
    return LoadLibraryA("qxvxint.dll");
}

void* Entry(HMODULE module, const char* name)
{
    return reinterpret_cast<void*>(GetProcAddress(module, name));
}

// Calls an entry and also checks its calling convention: a __stdcall function removes its own
// arguments, four bytes for each word, so a wrong argument count shows up here under the entry's
// name.
uint32_t Call(HMODULE module, const char* name, std::vector<uint32_t> words)
{
    // No word count times four gives -1, so the check below cannot pass on a value that was never
    // filled in.
    int32_t removed = -1;
    uint32_t result = CallWords(Entry(module, name), static_cast<int32_t>(words.size()), words.data(), &removed);
    // For example, WaitForSignal with 5 words must remove 20 bytes.
    EXPECT_EQ(removed, static_cast<int32_t>(words.size() * 4)) << name;
    return result;
}

// Handlers of the test, with the driver's argument lists.
std::atomic<int> g_calls{0};
// Atomic because the handler stores it on the delivery thread while the test reads it on its own.
std::atomic<DWORD> g_thread{0};
// Plain words: they are read only after a waiting Raise has returned, and by then the handler has
// finished.
uint32_t g_words[3];

// The parameters are declared as full 32-bit words, though the driver's values are 16 bits wide,
// so that the test can look at the upper halves too.
void __stdcall TrigHandler(uint32_t a, uint32_t line, uint32_t b)
{
    g_words[0] = a;
    g_words[1] = line;
    g_words[2] = b;
    g_thread = GetCurrentThreadId();
    ++g_calls;
}

void __stdcall WSSrdHandler(uint32_t status, uint32_t count)
{
    g_words[0] = status;
    g_words[1] = count;
    ++g_calls;
}

// Only counts, through the atomic, because several producer threads may run it at the same time.
void __stdcall BusErrorHandler()
{
    ++g_calls;
}

// Turns a function's address into an argument word; the address survives whole only where pointers
// are 32 bits wide.
uint32_t Word(void* fn)
{
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(fn));
}

} // namespace

TEST(DriverDouble, ExportsEveryEntryAndItsControlsUndecorated)
{
    std::vector<zwtest::ExpectedExport> expected;
    for (const EntryCase& e : kEntries)
        expected.push_back({e.name});
    for (const char* name : kControls)
        expected.push_back({name});
    // Guards the table itself, so that a row lost in an edit is noticed.
    EXPECT_EQ(std::size(kEntries), 155u);
    EXPECT_EQ(zwtest::CompareExports(zwtest::ExeDir() + "\\qxvxint.dll", expected), "");
}

TEST(DriverDouble, EveryCalledEntryRemovesItsOwnArgumentsAndLogsThem)
{
    HMODULE module = LoadDouble();
    ASSERT_NE(module, nullptr);
    DriverDouble driver(module);
    driver.Reset();
    // Must come before the loop, which also calls the init and close entries with no wish to start
    // threads.
    driver.PlainEntries(true);   // the words are no pointers the bus or devices could use
    for (const EntryCase& e : kEntries) {
        if (e.words < 0)
            continue;
        std::vector<uint32_t> words;
        // Each position gets its own value, 0x1007, 0x2007, 0x3007 and so on, so swapped or lost
        // words show in the log. The last word of a handler entry is 0 instead, so that no made-up
        // address is passed as a handler.
        for (int i = 0; i < e.words; ++i)
            words.push_back(i == e.words - 1 && std::string(e.name).find("Handler") != std::string::npos
                                ? 0u : 0x1000u * (i + 1) + 7);
        Call(module, e.name, words);
        // FindDevLA's eight words are the longest list in the table and just fill the buffer in
        // LastArgs.
        EXPECT_EQ(driver.LastArgs(e.name), words) << e.name;
        EXPECT_EQ(driver.CallCount(e.name), 1) << e.name;
    }
    // Plain entries start no delivery thread, so the open and close checks below need normal
    // behaviour back.
    driver.PlainEntries(false);
    Call(module, "d_InitVXIlibrary", {});
    EXPECT_TRUE(driver.IsOpen());
    Call(module, "d_CloseVXIlibrary", {});
    EXPECT_FALSE(driver.IsOpen());
}

TEST(DriverDouble, ScriptedStatusesCarryJunkAboveTheLow16Bits)
{
    HMODULE module = LoadDouble();
    DriverDouble driver(module);
    driver.Reset();
    driver.ScriptStatus("CreateDevInfo", -5, 2);
    // Times 0 makes this the standing answer, but it takes over only after the two scripted -5
    // results are used up.
    driver.ScriptStatus("CreateDevInfo", 7, 0);
    std::vector<uint32_t> results;
    for (int i = 0; i < 4; ++i)
        results.push_back(Call(module, "CreateDevInfo", {1}));
    const int16_t expected[] = {-5, -5, 7, 7};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(static_cast<int16_t>(results[i] & 0xFFFF), expected[i]);
        // The upper half must be neither 0 nor 0xFFFF, so that the whole word is neither the
        // zero-extended nor the sign-extended status. For -5 the low half is 0xFFFB, and a clean
        // sign extension would give 0xFFFFFFFB.
        uint32_t high = results[i] >> 16;
        EXPECT_NE(high, 0u);
        EXPECT_NE(high, 0xFFFFu);
    }
    // Drops the standing script; without this the next call would still answer 7.
    driver.Reset();
    EXPECT_EQ(Call(module, "CreateDevInfo", {1}) & 0xFFFF, 0u);
}

TEST(DriverDouble, HandlersRunOnTheDeliveryThreadWithTheirArgumentLists)
{
    HMODULE module = LoadDouble();
    DriverDouble driver(module);
    driver.Reset();
    // Post refuses the event while the delivery thread is not running, which Raise reports as -1.
    EXPECT_EQ(driver.Raise(6, 1, 2, 3), -1) << "closed driver delivers nothing";
    Call(module, "d_InitVXIlibrary", {});
    ASSERT_TRUE(driver.IsOpen());
    EXPECT_EQ(driver.Raise(6, 1, 2, 3), 0) << "no handler installed";

    Call(module, "SetTrigHandler", {0xFFFF, Word(reinterpret_cast<void*>(&TrigHandler))});
    EXPECT_EQ(Call(module, "GetTrigHandler", {3}), Word(reinterpret_cast<void*>(&TrigHandler)));
    g_calls = 0;
    // Raise waits by default, so the count and the recorded words can be checked straight after
    // it.
    EXPECT_EQ(driver.Raise(6, 0xFFFE, 50, 0x1234), 1);
    EXPECT_EQ(g_calls, 1);
    EXPECT_EQ(g_words[0] & 0xFFFF, 0xFFFEu);
    EXPECT_EQ(g_words[1] & 0xFFFF, 50u);
    EXPECT_EQ(g_words[2] & 0xFFFF, 0x1234u);
    EXPECT_NE(g_words[1] >> 16, 0u) << "16-bit arguments carry junk above them";
    EXPECT_NE(g_thread.load(), GetCurrentThreadId());
    // Has to be asked before the close, since the id reads as 0 once the driver is no longer
    // running.
    EXPECT_EQ(g_thread.load(), driver.DeliveryThreadId());

    Call(module, "SetWSSrdHandler", {Word(reinterpret_cast<void*>(&WSSrdHandler))});
    EXPECT_EQ(driver.Raise(8, 0xFFFF, 0x89ABCDEF), 1);
    EXPECT_EQ(g_words[0] & 0xFFFF, 0xFFFFu);
    EXPECT_EQ(g_words[1], 0x89ABCDEFu) << "32-bit arguments pass whole";

    driver.ScriptStatus("SetBusErrorHandler", -3);
    // The low 16 bits of -3 are 0xFFFD; the mask removes the junk above them.
    EXPECT_EQ(Call(module, "SetBusErrorHandler", {Word(reinterpret_cast<void*>(&BusErrorHandler))}) & 0xFFFF, 0xFFFDu);
    EXPECT_EQ(driver.Handler(2), 0u) << "a refused handler is not installed";

    // Close stops the delivery thread first and then clears the handlers.
    Call(module, "d_CloseVXIlibrary", {});
    EXPECT_EQ(driver.Handler(6), 0u) << "close forgets the handlers";
}

// The context points at the test's own counter, a plain int, as the hook runs on the thread that
// makes the call.
void CountCall(void* context)
{
    ++*static_cast<int*>(context);
}

TEST(DriverDouble, HookRunsAtTheNthCallOnTheCallingThread)
{
    HMODULE module = LoadDouble();
    DriverDouble driver(module);
    driver.Reset();
    int runs = 0;
    // The count starts here: the first call passes, the second runs the hook, and the third shows
    // that it does not fire again.
    driver.HookCall("WSclr", 2, &CountCall, &runs);
    Call(module, "WSclr", {1});
    EXPECT_EQ(runs, 0);
    Call(module, "WSclr", {1});
    EXPECT_EQ(runs, 1);
    Call(module, "WSclr", {1});
    EXPECT_EQ(runs, 1);
}

TEST(DriverDouble, ProducerThreadsRaiseEveryNumberedEvent)
{
    HMODULE module = LoadDouble();
    DriverDouble driver(module);
    driver.Reset();
    Call(module, "SetBusErrorHandler", {Word(reinterpret_cast<void*>(&BusErrorHandler))});
    g_calls = 0;
    // The driver need not be open, because producers call Deliver directly and bypass the delivery
    // thread's queue. Credit 0 means no limit, so 3 threads with 200 events each give 600 calls.
    ASSERT_EQ(driver.StartProducers(2, 3, 200, 0), 3);
    ASSERT_TRUE(driver.JoinProducers(30000));
    EXPECT_EQ(g_calls, 600);
    EXPECT_EQ(driver.Undelivered(), 0);

    g_calls = 0;
    // Needs the earlier run joined, or it would return 0. The two threads want 20 units in all but
    // start with 5, so they stall until more is granted.
    ASSERT_EQ(driver.StartProducers(2, 2, 10, 5), 2);
    // Comes after the start, which sets the credit afresh. 5 + 15 covers the 20 events exactly;
    // with one unit fewer, a producer would wait until its time-out and leave an event
    // undelivered.
    driver.GrantCredit(15);
    ASSERT_TRUE(driver.JoinProducers(30000));
    EXPECT_EQ(g_calls, 20);
    driver.Reset();
}
