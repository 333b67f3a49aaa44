// The placeholder library as a program sees it: 52 names at ordinals 1 to
// 52, all one function that returns at once and touches nothing.
#include "zwtest.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

// Callees that each break one rule of the C calling convention on purpose, to prove that
// CallCdeclChecked notices.
extern "C" void RemovesOneArgument();
extern "C" void ChangesEsi();
extern "C" void WritesFirstArgument();

namespace {

// In ordinal order, starting at 1.
const char* const kNames[] = {
    "QBTBTConnection", "QBTBTPower", "QBTColorSensorRead", "QBTCommBTCheckStatus",
    "QBTCommBTWrite", "QBTCommLSCheckStatus", "QBTCommLSRead", "QBTCommLSWrite",
    "QBTComputeCalibValue", "QBTDatalogGetTimes", "QBTDatalogWrite", "QBTDrawCircle",
    "QBTDrawGraphic", "QBTDrawLine", "QBTDrawPoint", "QBTDrawRect",
    "QBTDrawText", "QBTFileClose", "QBTFileDelete", "QBTFileOpenAppend",
    "QBTFileOpenRead", "QBTFileOpenWrite", "QBTFileRead", "QBTFileRename",
    "QBTFileResolveHandle", "QBTFileWrite", "QBTGetStartTick", "QBTIOMapRead",
    "QBTIOMapWrite", "QBTKeepAlive", "QBTListFiles", "QBTMessageRead",
    "QBTMessageWrite", "QBTRandomNumber", "QBTReadButton", "QBTReadSemData",
    "QBTSetScreenMode", "QBTSetSleepTimeout", "QBTSoundGetState", "QBTSoundPlayFile",
    "QBTSoundPlayTone", "QBTSoundSetState", "QBTUpdateCalibCacheData", "QBTWriteSemData",
    "get_QBTInputProp", "get_QBTOutputMultiProp", "get_QBTOutputProp", "get_QBTSysCall",
    "set_QBTInputIOProp", "set_QBTOutputMultiProp", "set_QBTOutputProp", "set_QBTSysCall",
};
constexpr int kCount = 52;
// Ties the count to the table, since the loops and the expected ordinals run on kCount.
static_assert(sizeof kNames / sizeof kNames[0] == kCount);

std::string LibraryPath()
{
    return zwtest::ExeDir() + "\\QBTInputOutput.dll";
}

// Holds one load of the DLL and releases it at the end of the scope. Copying is deleted because
// two owners would free the same load twice.
class Library {
public:
    // A failed load leaves module_ null, so tests check Module() before they look anything up.
    Library() : module_(LoadLibraryA(LibraryPath().c_str())) {}
    ~Library()
    {
        if (module_)
            FreeLibrary(module_);
    }
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    HMODULE Module() const { return module_; }
    void* ByName(const char* name) const { return reinterpret_cast<void*>(GetProcAddress(module_, name)); }
    void* ByOrdinal(int ordinal) const
    {
        // An ordinal travels in the low word of the name pointer, which is how GetProcAddress
        // tells it from a text.
        return reinterpret_cast<void*>(GetProcAddress(module_, MAKEINTRESOURCEA(ordinal)));
    }

private:
    HMODULE module_;
};

// The tests below rely on a result of 0 meaning a well-behaved callee, so this one shows that each
// kind of breach has its own code: 1 for the stack, 2 for a changed register, 3 for a changed
// argument.
TEST(CallCdeclChecked, SeesEveryKindOfBrokenCallee)
{
    const uint32_t args[] = {1, 2};
    EXPECT_EQ(zwtest::CallCdeclChecked(reinterpret_cast<void*>(&RemovesOneArgument), args, 2), 1);
    EXPECT_EQ(zwtest::CallCdeclChecked(reinterpret_cast<void*>(&ChangesEsi), args, 2), 2);
    EXPECT_EQ(zwtest::CallCdeclChecked(reinterpret_cast<void*>(&WritesFirstArgument), args, 2), 3);
}

TEST(QBTInputOutput, ExportsExactlyTheNamesAtTheirOrdinals)
{
    std::vector<zwtest::ExpectedExport> expected;
    for (int i = 0; i < kCount; ++i)
        expected.push_back({kNames[i], static_cast<uint32_t>(i + 1)});
    EXPECT_EQ(zwtest::CompareExports(LibraryPath(), expected), "");
}

TEST(QBTInputOutput, EveryNameAndOrdinalLeadsToOneFunction)
{
    Library library;
    ASSERT_NE(library.Module(), nullptr);
    // The reference address: all other names and ordinals must resolve to this same one.
    void* const first = library.ByName(kNames[0]);
    ASSERT_NE(first, nullptr);
    for (int i = 0; i < kCount; ++i) {
        SCOPED_TRACE(kNames[i]);
        EXPECT_EQ(library.ByName(kNames[i]), first);
        EXPECT_EQ(library.ByOrdinal(i + 1), first);
    }
    // Ordinal 53 must be vacant, and the shared function's own name must not be exported.
    EXPECT_EQ(library.ByOrdinal(kCount + 1), nullptr);
    EXPECT_EQ(library.ByName("NoOpEntry"), nullptr);
}

// One caller's round: every export with every argument count, the arguments
// being values and pointers to a block of this thread that must stay as it is.
int CallEveryExport(const Library& library, uint32_t seed)
{
    // No count may exceed the 16 elements of args.
    static const int kArgumentCounts[] = {0, 1, 2, 3, 4, 6, 9, 16};
    std::array<uint8_t, 64> block;
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = static_cast<uint8_t>(seed + i);
    const std::array<uint8_t, 64> before = block;

    std::array<uint32_t, 16> args;
    // Even positions get plain numbers, with the product wrapping at 32 bits; odd positions get
    // pointers into the block, so a callee that wrote through an argument would alter it.
    for (size_t i = 0; i < args.size(); ++i)
        args[i] = i % 2 ? reinterpret_cast<uint32_t>(block.data() + i) : seed * 2654435761u + i;

    for (int round = 0; round < 50; ++round) {
        for (int i = 0; i < kCount; ++i) {
            for (int count : kArgumentCounts) {
                // Plants a different last-error value for each export, so a callee that sets its
                // own is caught. The value is kept per thread, so parallel callers do not disturb
                // each other.
                SetLastError(0x1234 + i);
                int result = zwtest::CallCdeclChecked(library.ByName(kNames[i]), args.data(), count);
                // Codes 1 to 3 come from CallCdeclChecked, 4 means a changed last error and 5 a
                // changed block.
                if (result != 0)
                    return result;
                if (GetLastError() != static_cast<DWORD>(0x1234 + i))
                    return 4;
            }
        }
    }
    return block == before ? 0 : 5;
}

TEST(QBTInputOutput, CallsReturnAtOnceFromAnyThreadWithAnyArguments)
{
    Library library;
    ASSERT_NE(library.Module(), nullptr);
    // A single-threaded pass comes first, so a plain failure is not mistaken for a threading one.
    ASSERT_EQ(CallEveryExport(library, 7), 0);

    constexpr int kThreads = 6;
    // The -1 marks a thread that never delivered a result. Each thread writes only its own
    // element, and the elements are read after the joins, so no lock is needed.
    std::vector<int> results(kThreads, -1);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] { results[t] = CallEveryExport(library, 100 + t); });
    for (auto& thread : threads)
        thread.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(results[t], 0) << "thread " << t;
}

TEST(QBTInputOutput, LoadsAndUnloadsRepeatedly)
{
    for (int i = 0; i < 3; ++i) {
        // Destroyed at the end of each pass, so the next pass loads the DLL afresh.
        Library library;
        ASSERT_NE(library.Module(), nullptr);
        EXPECT_EQ(zwtest::CallCdeclChecked(library.ByOrdinal(kCount), nullptr, 0), 0);
    }
}

} // namespace
