// The engine double's services behave as the modules under test rely on.
// This executable links the double in and so is the engine itself.
#include "zwrt_api.h"
#include "zwrt_controls.h"
#include "zwtest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

namespace {

// Every test starts from reset book-keeping and must end without a bad free, so a test that
// provokes one has to reset the engine before it finishes.
class EngineDoubleTest : public testing::Test {
protected:
    void SetUp() override { engine.Reset(); }
    void TearDown() override { EXPECT_EQ(engine.BadFrees(), 0); }
    EngineDouble engine{GetModuleHandleA(nullptr)};
};

std::string Text(HostStringHandle h)
{
    return std::string(reinterpret_cast<const char*>((*h)->str), (*h)->cnt);
}

// DSNewHClr and DSSetHSzClr are the clearing variants; with the plain ones the zero bytes checked
// here would be undefined. The live count is compared with its value at the start because a reset
// need not empty the heap.
TEST_F(EngineDoubleTest, HandlesResizeKeepingLeadingBytesAndClearingGrowth)
{
    int32_t live = engine.LiveHandles();
    HostHandle h = DSNewHClr(4);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(std::memcmp(*h, "\0\0\0\0", 4), 0);
    std::memcpy(*h, "abcd", 4);
    ASSERT_EQ(DSSetHSzClr(h, 8), 0);
    EXPECT_EQ(std::memcmp(*h, "abcd\0\0\0\0", 8), 0);
    EXPECT_EQ(AZGetHandleSize(h), 8);
    EXPECT_EQ(engine.LiveHandles(), live + 1);
    EXPECT_EQ(DSDisposeHandle(h), 0);
    EXPECT_EQ(engine.LiveHandles(), live);
}

TEST_F(EngineDoubleTest, FailedResizeLeavesTheOldBlock)
{
    HostHandle h = DSNewHandle(4);
    std::memcpy(*h, "wxyz", 4);
    // The 2 is counted down by each call: the first leaves 1 and succeeds, the second reaches 0,
    // fails and removes the entry, so the third succeeds again.
    engine.FailCall("DSSetHandleSize", 2);
    EXPECT_EQ(DSSetHandleSize(h, 6), 0);           // first call succeeds
    EXPECT_NE(DSSetHandleSize(h, 1 << 20), 0);     // second one fails
    EXPECT_EQ(AZGetHandleSize(h), 6);
    EXPECT_EQ(std::memcmp(*h, "wxyz", 4), 0);
    EXPECT_EQ(DSSetHandleSize(h, 2), 0);           // only that one call failed
    DSDisposeHandle(h);
}

TEST_F(EngineDoubleTest, CheckHandleAcceptsOnlyLiveHandlesAndSecondFreesAreSeen)
{
    HostHandle h = DSNewHandle(1);
    EXPECT_EQ(DSCheckHandle(h), 0);
    EXPECT_NE(DSCheckHandle(nullptr), 0);
    DSDisposeHandle(h);
    EXPECT_NE(DSCheckHandle(h), 0);
    // The handle's address is never reused, so the second disposal is certain to be recognised.
    // DSCheckHandle on a dead handle is no bad free.
    EXPECT_NE(DSDisposeHandle(h), 0);
    void* p = DSNewPClr(3);
    EXPECT_EQ(DSDisposePtr(p), 0);
    EXPECT_NE(AZDisposePtr(p), 0);
    // One from the handle and one from the pointer block; the two are counted together, and any
    // service of the family may report them.
    EXPECT_EQ(engine.BadFrees(), 2);
    // Clears the two deliberate bad frees, which TearDown would otherwise report.
    engine.Reset();
}

TEST_F(EngineDoubleTest, FailedAllocationsGiveNull)
{
    engine.FailCall("DSNewPtr", 1);
    EXPECT_EQ(DSNewPtr(8), nullptr);
    engine.FailCall("AZNewHClr", 1);
    EXPECT_EQ(AZNewHClr(8), nullptr);
    // A call that fails is counted too, because Enter counts before it looks for a scheduled
    // failure.
    EXPECT_EQ(engine.CallCount("AZNewHClr"), 1);
}

TEST_F(EngineDoubleTest, PrintfFamilyWritesStringHandlesAndBuffers)
{
    // An empty handle is enough, since LStrPrintf resizes it: to 16 bytes for the 12 characters of
    // "Open storage", then down to 7 for "Get".
    auto h = reinterpret_cast<HostStringHandle>(DSNewHandle(0));
    ASSERT_EQ(LStrPrintf(h, "%s", "Open storage"), 0);
    EXPECT_EQ(Text(h), "Open storage");
    ASSERT_EQ(LStrPrintf(h, "%s", "Get"), 0); // replaces, does not append
    EXPECT_EQ(Text(h), "Get");
    char buffer[32];
    EXPECT_EQ(SPrintf(buffer, "[%H]", h), 5);
    EXPECT_STREQ(buffer, "[Get]");
    DSDisposeHandle(reinterpret_cast<HostHandle>(h));
}

TEST_F(EngineDoubleTest, LStrCmpOrdersByBytesThenLength)
{
    struct Case {
        std::string a, b;
        int sign;
    } cases[] = {{"abc", "abc", 0}, {"abc", "abd", -1}, {"b", "abc", 1}, {"ab", "abc", -1}, {"", "", 0}};
    for (const Case& c : cases) {
        // Builds a string block by hand: a 4-byte count, then the characters. The last case has
        // only the count.
        std::string ba(4, '\0'), bb(4, '\0');
        int32_t na = int32_t(c.a.size()), nb = int32_t(c.b.size());
        std::memcpy(ba.data(), &na, 4);
        std::memcpy(bb.data(), &nb, 4);
        ba += c.a;
        bb += c.b;
        int r = LStrCmp(reinterpret_cast<const HostStringBlock*>(ba.data()),
                        reinterpret_cast<const HostStringBlock*>(bb.data()));
        // Reduces the result to -1, 0 or 1, so the test relies on the sign alone.
        EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
    }
}

TEST_F(EngineDoubleTest, RevBLReversesBytesInPlace)
{
    uint32_t v = 0x11223344;
    RevBL(&v);
    EXPECT_EQ(v, 0x44332211u);
}

// Sums the values passed in, so the total shows which registrations ran: 5 alone, or 12 if the
// removal had no effect.
int32_t g_cleaned = 0;
int32_t Cleanup(int32_t value)
{
    g_cleaned += value;
    return 0;
}

// A registration is the pair of procedure and value, so the same procedure with 7 is a new one
// while a second 5 is refused.
TEST_F(EngineDoubleTest, CleanupProceduresRegisterOnceAndRunWhenTheProgramEnds)
{
    g_cleaned = 0;
    EXPECT_NE(RTSetCleanupProc(Cleanup, 5, kHostCleanupRegister), 0);
    EXPECT_EQ(RTSetCleanupProc(Cleanup, 5, kHostCleanupRegister), 0);
    EXPECT_NE(RTSetCleanupProc(Cleanup, 7, kHostCleanupRegister), 0);
    RTSetCleanupProc(Cleanup, 7, kHostCleanupRemove);
    EXPECT_EQ(engine.EndProgram(), 1);
    EXPECT_EQ(g_cleaned, 5);
    // The first run took the list away, so nothing is left to run again.
    EXPECT_EQ(engine.EndProgram(), 0);
}

TEST_F(EngineDoubleTest, OccurrencesFiredOnOtherThreadsCanBeAwaited)
{
    std::thread t([] {
        Sleep(20);
        Occur(42);
        Occur(42);
    });
    // Works whether the thread fires before or during the wait, because the count is kept and
    // checked first. The 5000 ms only limit a failing run.
    EXPECT_TRUE(engine.WaitOccur(42, 2, 5000));
    t.join();
    EXPECT_EQ(engine.OccurCount(42), 2);
    // Nothing fires 43, so this wait runs its full 10 ms and reports a timeout.
    EXPECT_FALSE(engine.WaitOccur(43, 1, 10));
}

TEST_F(EngineDoubleTest, DBPrintfIsKeptAndGoesToTheDebugger)
{
    // Has to exist before DBPrintf runs in order to see its output.
    zwtest::DebugOutputCapture capture;
    DBPrintf("We caught %s", "an exception");
    EXPECT_EQ(engine.DebugText(), "We caught an exception");
    auto lines = capture.Lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "We caught an exception");
}

} // namespace
