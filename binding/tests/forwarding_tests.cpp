// This executable is the engine: it carries the engine services and
// gZWRTVersion. Bound calls must reach it with arguments and results intact.
#include "probe_client.h"
#include "zwrt_controls.h"
#include "zwtest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// Every kind of call, first and second time: plain, pointer-only, variadic
// with text and with a handle, 64-bit and floating-point results.
int CheckAllCallKinds(const probe::Probe& p)
{
    const uint8_t hello[] = "hello";
    // Round 0 finds the slots empty and binds them; round 1 goes through the filled slots.
    for (int round = 0; round < 2; ++round) {
        ZW_REQUIRE(p.As<probe::StrLenFn>("StrLen")(hello) == 5);
        // Passes the argument as a raw 32-bit stack word. A result of 0 means that the callee left
        // the stack, the saved registers and the argument as the C calling convention demands;
        // StrLen's own result arrives in length.
        const uint32_t four[] = {reinterpret_cast<uint32_t>("four")};
        uint32_t length = 0;
        ZW_REQUIRE(zwtest::CallCdeclChecked(p.Entry("StrLen"), four, 1, &length) == 0 && length == 4);

        char overlap[] = "abcdefgh";
        // Source and destination overlap: the six bytes "abcdef" move two places up behind the
        // untouched "ab". A plain forward byte copy would give "abababab" instead.
        p.As<probe::MoveBlockFn>("MoveBlock")(overlap, overlap + 2, 6);
        ZW_REQUIRE(std::string(overlap) == "ababcdef");

        // Four bytes hold only the count, so LStrPrintf has to enlarge the block for the 12
        // characters.
        HostHandle h = p.As<probe::DSNewHandleFn>("DSNewHandle")(4);
        ZW_REQUIRE(h != nullptr);
        auto text = reinterpret_cast<HostStringHandle>(h);
        ZW_REQUIRE(p.As<probe::LStrPrintfFn>("LStrPrintf")(text, "%s", "Get property") == 0);
        // The text is compared by its count, since a HostStringBlock carries a length and not a
        // terminator.
        ZW_REQUIRE((*text)->cnt == 12 && !std::memcmp((*text)->str, "Get property", 12));

        char buffer[64];
        // The filler makes a missing terminator visible: the string built from the buffer would
        // run on into the x characters.
        std::memset(buffer, 'x', sizeof buffer);
        ZW_REQUIRE(p.As<probe::SPrintfFn>("SPrintf")(buffer, "%H", text) == 12);
        ZW_REQUIRE(std::string(buffer) == "Get property");
        ZW_REQUIRE(p.As<probe::SPrintfFn>("SPrintf")(buffer, "%s=%d,%x", "n", -7, 255u) == 7);
        ZW_REQUIRE(std::string(buffer) == "n=-7,ff");
        ZW_REQUIRE(p.As<probe::DSDisposeHandleFn>("DSDisposeHandle")(h) == 0);

        // The engine function returns three times the value plus the second argument, here
        // 0x369D0369D034 - 5 = 0x369D0369D02F. That needs more than 32 bits, so losing either half
        // of the result would show.
        ZW_REQUIRE(p.As<probe::Echo64Fn>("ZwDblEcho64")(0x0000123456789ABCLL, -5) == 0x0000123456789ABCLL * 3 - 5);
        // 2.5 * 4 + 0.25 = 10.25. All these values are exact in binary, so comparing with == is
        // sound.
        ZW_REQUIRE(p.As<probe::ScaleFn>("ZwDblScale")(2.5, 4, 0.25f) == 10.25);
        ZW_REQUIRE(p.As<probe::DBPrintfFn>("DBPrintf")("%s caught %d", "We", round) == 0);
    }
    EngineDouble engine(GetModuleHandleA(nullptr));
    // The debug texts of both rounds follow each other without a separator.
    ZW_REQUIRE(engine.DebugText() == "We caught 0We caught 1");
    // Two StrLen calls in each of two rounds: the first calls, which also bind, are neither lost
    // nor repeated.
    ZW_REQUIRE(engine.CallCount("StrLen") == 4);
    ZW_REQUIRE(engine.LiveHandles() == 0 && engine.BadFrees() == 0);
    return 0;
}

} // namespace

ZW_SCENARIO(ForwardsEveryCallKind)
{
    probe::Probe p;
    ZW_REQUIRE(p.Load());
    return CheckAllCallKinds(p);
}

ZW_SCENARIO(BindsAgainstExecutableBeforeLoadedDll)
{
    // Both candidates are now present, so the outcome depends on the order of the search, which
    // tries the executable first.
    HMODULE dll = LoadLibraryA("zwrt.dll");
    ZW_REQUIRE(dll != nullptr);
    probe::Probe p;
    ZW_REQUIRE(p.Load());
    ZW_REQUIRE(p.As<probe::StrLenFn>("StrLen")(reinterpret_cast<const uint8_t*>("abc")) == 3);
    ZW_REQUIRE(EngineDouble(GetModuleHandleA(nullptr)).CallCount("StrLen") == 1);
    ZW_REQUIRE(EngineDouble(dll).CallCount("StrLen") == 0);
    // The slot holds the engine function's own address, so later calls pass through no further
    // step.
    ZW_REQUIRE(p.Record("StrLen")->slot == reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA(nullptr), "StrLen")));
    return 0;
}

ZW_SCENARIO(HandedModuleIsUsedWithoutSearch)
{
    HMODULE dll = LoadLibraryA("zwrt.dll");
    ZW_REQUIRE(dll != nullptr);
    probe::Probe p;
    ZW_REQUIRE(p.Load());
    // Must precede the first call, because a slot that is already bound ignores it. A search would
    // have picked this executable, so the counts below tell the two ways apart.
    p.SetEngine(dll);
    ZW_REQUIRE(p.As<probe::StrLenFn>("StrLen")(reinterpret_cast<const uint8_t*>("abc")) == 3);
    ZW_REQUIRE(EngineDouble(dll).CallCount("StrLen") == 1);
    ZW_REQUIRE(EngineDouble(GetModuleHandleA(nullptr)).CallCount("StrLen") == 0);
    return 0;
}

// Many threads make the first calls at once; every call is answered right
// and every slot ends on the engine's address.
ZW_SCENARIO(RacingFirstCalls)
{
    probe::Probe p;
    ZW_REQUIRE(p.Load());
    constexpr int kThreads = 12;
    std::atomic<int> ready{0}, wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            ++ready;
            // Spins until all 12 threads have started, so that their first calls overlap as far as
            // possible.
            while (ready < kThreads)
                ;
            const uint8_t text[] = "racing";
            if (p.As<probe::StrLenFn>("StrLen")(text) != 6)
                ++wrong;
            // The shift puts the thread number into the upper half of the 64-bit value, and each
            // thread expects a different result, so a mix-up between threads would show.
            if (p.As<probe::Echo64Fn>("ZwDblEcho64")(int64_t(t) << 40, t) != (int64_t(t) << 40) * 3 + t)
                ++wrong;
            char buffer[32];
            // SPrintf returns the number of characters: one for threads 0 to 9, two for 10 and 11.
            if (p.As<probe::SPrintfFn>("SPrintf")(buffer, "%d", t) != (t < 10 ? 1 : 2))
                ++wrong;
        });
    for (auto& th : threads)
        th.join();
    ZW_REQUIRE(wrong == 0);
    HMODULE self = GetModuleHandleA(nullptr);
    for (const char* name : {"StrLen", "ZwDblEcho64", "SPrintf"})
        ZW_REQUIRE(p.Record(name)->slot == reinterpret_cast<void*>(GetProcAddress(self, name)));
    // Exactly one call per thread: racing binders may store the address several times, but each
    // forwards its own call once.
    ZW_REQUIRE(EngineDouble(self).CallCount("StrLen") == kThreads);
    return 0;
}

TEST(BoundCall, PassesArgumentsAndResultsUnchangedOnFirstAndLaterCalls)
{
    EXPECT_EQ(zwtest::RunScenario("ForwardsEveryCallKind"), 0);
}

TEST(EngineSearch, ExecutableWithVersionMarkerWinsOverLoadedDll)
{
    EXPECT_EQ(zwtest::RunScenario("BindsAgainstExecutableBeforeLoadedDll"), 0);
}

TEST(EngineSearch, HandedModuleIsUsedEvenWhenExecutableIsAnEngine)
{
    EXPECT_EQ(zwtest::RunScenario("HandedModuleIsUsedWithoutSearch"), 0);
}

TEST(BoundCall, ThreadsRacingTheFirstCallAllGetTheirResults)
{
    // Every run must begin with empty slots and a zero call count, or nothing would race and the
    // exact count of 12 would fail from the second run on.
    for (int run = 0; run < 4; ++run)
        EXPECT_EQ(zwtest::RunScenario("RacingFirstCalls"), 0) << "run " << run;
}

TEST(EntryPoint, RecordHoldsSlotThenNameAndSlotStartsEmpty)
{
    probe::Probe p;
    ASSERT_TRUE(p.Load());
    // Nothing in this process may call MoveBlock through the probe before this point, or the slot
    // would no longer be null.
    HostImportRecord* record = p.Record("MoveBlock");
    ASSERT_NE(record, nullptr);
    // The binder relies on this alignment: it fills the slot with one aligned store while other
    // threads may be reading it.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(record) % 4, 0u);
    EXPECT_STREQ(reinterpret_cast<const char*>(record) + 4, "MoveBlock");
    EXPECT_EQ(record->slot, nullptr);
}
