// zwStorage.dll through its exports, loaded by this executable, which is
// the engine.
#include "icu.h"
#include "zwrt_api.h"
#include "storage_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using storagetest::BinPath;

namespace {

// Loads zwStorage.dll and checks it from outside: the names it exports, the life of its data
// object refnums and the callbacks it offers to ICU. The fixture looks up entry points by name,
// notes the live handles and memory blocks before a test and compares them afterwards, so a leak
// fails a test whose own checks pass. The converter and unloading cases are scenarios with a
// process of their own, each started by a short TEST that expects 0 back.
typedef int32_t (*OpenDataObjFn)(int32_t, void** out);
typedef int32_t (*CloseDataObjFn)(void* refnum);
typedef int32_t (*SetDataObjFn)(int32_t, int32_t, int32_t);
typedef int32_t (*CountFn)();
// The result is untyped; the scenario casts it to SubstitutionContext, so the DLL and this test
// must agree on that struct's layout.
typedef void* (*OpenContextFn)(qx::vrk::osdep::IcuApi* table);

class ZwStorage : public ::testing::Test {
protected:
    void SetUp() override
    {
        module_ = LoadLibraryA(BinPath("zwStorage.dll").c_str());
        // Fatal, because the look-ups that follow need the module.
        ASSERT_NE(module_, nullptr);
        open_ = zwtest::ProcAs<OpenDataObjFn>(module_, "OpenDataObj");
        close_ = zwtest::ProcAs<CloseDataObjFn>(module_, "CloseDataObj");
        count_ = zwtest::ProcAs<CountFn>(module_, "getStqRefCount");
        // Both baselines are taken after the load, so whatever loading allocated isn't charged to
        // the test.
        handles_ = engine_.LiveHandles();
        blocks_ = QxVrkMemLiveBlocks();
    }
    void TearDown() override
    {
        engine_.Reset();
        EXPECT_EQ(count_(), 0);
        EXPECT_EQ(engine_.LiveHandles(), handles_);
        EXPECT_EQ(engine_.BadFrees(), 0);
        EXPECT_EQ(QxVrkMemLiveBlocks(), blocks_);
        // Has to come last, since count_ points to code inside the module.
        FreeLibrary(module_);
    }

    // Tied to this executable's own module and built before SetUp loads the DLL, which finds its
    // engine there.
    EngineDouble engine_{GetModuleHandleA(nullptr)};
    HMODULE module_ = nullptr;
    OpenDataObjFn open_ = nullptr;
    CloseDataObjFn close_ = nullptr;
    CountFn count_ = nullptr;
    int32_t handles_ = 0, blocks_ = 0;
};

// Works on the file by its path and needs no loaded module, hence no fixture. A name added to or
// dropped from the DLL's exports has to be changed here too.
TEST(ZwStorageExports, ExactlyWhatIsBuilt)
{
    EXPECT_EQ(zwtest::CompareExports(
                  BinPath("zwStorage.dll"),
                  {{"OpenStorage"}, {"CloseStorage"}, {"GetStorageProps"}, {"SetStorageProps"}, {"StorageConnect"},
                   {"StorageDisconnect"}, {"StorageQuery"}, {"StorageGetObjectTypes"}, {"StorageGetPropertyTypes"},
                   {"StorageCreateObject"}, {"StorageGetObjectFromKey"}, {"StorageCommitTransaction"},
                   {"OpenDataObj"}, {"CloseDataObj"}, {"GetDataObj"}, {"SetDataObj"}, {"DataObjGetProperty"},
                   {"DataObjSetProperty"}, {"DataObjGetArray"}, {"DataObjSetArray"}, {"DataObjGetRef"},
                   {"DataObjSetRef"}, {"DataObjCreateChild"}, {"DataObjDel"}, {"DataObjDelChild"},
                   {"getStqRefCount"}, {"CallBackToU"}, {"CallBackToUOpenContext"}, {"CallBackFromU"},
                   {"CallBackFromUOpenContext"}, {"SetZWRTModule"}}),
              "");
}

TEST_F(ZwStorage, OpenThenCloseBalancesTheCount)
{
    void* refnum = nullptr;
    ASSERT_EQ(open_(0, &refnum), 0);
    ASSERT_NE(refnum, nullptr);
    EXPECT_EQ(count_(), 1);
    EXPECT_EQ(engine_.LiveHandles(), handles_ + 1);
    // A refnum is a pointer to a pointer; one dereference gives the block, read here as 32-bit
    // words. Word 3, the marker, is therefore at byte 12.
    const int32_t* block = *static_cast<int32_t**>(refnum);
    EXPECT_EQ(block[0], 0); // no instance list
    EXPECT_EQ(block[1], 0); // no owning storage
    EXPECT_EQ(block[3], 1); // marker
    EXPECT_EQ(close_(refnum), 0);
    EXPECT_EQ(count_(), 0);
    // The refnum is stale now. The repeated close must be refused without counting down again, so
    // the count stays 0 and doesn't become -1.
    EXPECT_EQ(close_(refnum), -2553);
    EXPECT_EQ(count_(), 0);
}

TEST_F(ZwStorage, ClosingWhatIsNotALiveRefnumChangesNothing)
{
    // Kept open so that a close that wrongly counts down is visible: the count must still be 1
    // after both refusals.
    void* kept = nullptr;
    ASSERT_EQ(open_(0, &kept), 0);
    // A genuine engine handle that OpenDataObj didn't make, so being a valid handle must not be
    // enough. Its 16 bytes reach as far as word 3, which is cleared to 0 where a refnum has 1.
    HostHandle foreign = DSNewHClr(16);
    for (void* bad : {static_cast<void*>(nullptr), static_cast<void*>(foreign)})
        EXPECT_EQ(close_(bad), -2553);
    // Still the test's to free, as a refused close must leave a foreign handle alone.
    DSDisposeHandle(foreign);
    EXPECT_EQ(count_(), 1);
    EXPECT_EQ(close_(kept), 0);
}

TEST_F(ZwStorage, ARefnumThatCannotBeMadeIsNotCounted)
{
    engine_.FailCall("DSNewHClr", 1);
    // Starts as a non-null value, so the null found afterwards must have been written by
    // OpenDataObj.
    void* refnum = reinterpret_cast<void*>(1);
    EXPECT_EQ(open_(0, &refnum), -2568);
    EXPECT_EQ(refnum, nullptr);
    EXPECT_EQ(count_(), 0);
    // No place for the refnum: nothing is made.
    EXPECT_EQ(open_(0, nullptr), -2566);
    EXPECT_EQ(count_(), 0);
    EXPECT_EQ(engine_.LiveHandles(), handles_);
}

TEST_F(ZwStorage, SetDataObjDoesNothing)
{
    auto set = zwtest::ProcAs<SetDataObjFn>(module_, "SetDataObj");
    // Counts calls and not live handles, since a handle made and freed at once would leave the
    // live number unchanged.
    const int32_t newCalls = engine_.CallCount("DSNewHClr");
    EXPECT_EQ(set(1, 2, 3), 0);
    EXPECT_EQ(engine_.CallCount("DSNewHClr"), newCalls);
}

} // namespace

// The exported substitution callbacks, installed on a converter of the real
// ICU, replace what cannot be converted by "?" both ways.
ZW_SCENARIO(ExportedCallbacksSubstituteOnARealConverter)
{
    using namespace qx::vrk::osdep;
    // Must be set before IcuApi is built, as this value says where ICU is loaded from.
    storagetest::ScopedRegistryValue dir(storagetest::kIcuKey, "icuDir", BinPath("icu"));
    HMODULE module = LoadLibraryA(BinPath("zwStorage.dll").c_str());
    ZW_REQUIRE(module);
    auto openToU = zwtest::ProcAs<OpenContextFn>(module, "CallBackToUOpenContext");
    auto openFromU = zwtest::ProcAs<OpenContextFn>(module, "CallBackFromUOpenContext");
    auto toU = zwtest::ProcAs<UConverterToUCallback>(module, "CallBackToU");
    auto fromU = zwtest::ProcAs<UConverterFromUCallback>(module, "CallBackFromU");
    ZW_REQUIRE(openToU && openFromU && toU && fromU);

    // Both contexts keep the address of this table, so it has to outlive the converter, whose
    // closing still runs the callbacks.
    IcuApi icu;
    UErrorCode status = 0;
    UConverter* ascii = icu.ucnv_open("US-ASCII", &status);
    ZW_REQUIRE(status <= 0 && ascii);
    auto* toContext = static_cast<SubstitutionContext*>(openToU(&icu));
    auto* fromContext = static_cast<SubstitutionContext*>(openFromU(&icu));
    ZW_REQUIRE(toContext && toContext->table == &icu && toContext->substitution == L'?');
    ZW_REQUIRE(fromContext && fromContext->table == &icu);
    // The callback and context in force until now are written into the new context itself, next to
    // its substitution.
    icu.ucnv_setToUCallBack(ascii, toU, toContext, reinterpret_cast<UConverterToUCallback*>(&toContext->oldAction),
                            &toContext->oldContext, &status);
    icu.ucnv_setFromUCallBack(ascii, fromU, fromContext,
                              reinterpret_cast<UConverterFromUCallback*>(&fromContext->oldAction),
                              &fromContext->oldContext, &status);
    ZW_REQUIRE(status <= 0);
    wchar_t wide[16] = {};
    // 0xC4 is beyond the seven bits of US-ASCII, so three bytes give the three units "a?b". The
    // literal is split because "b" is a hex digit and would otherwise be read as part of the
    // escape.
    int32_t n = icu.ucnv_toUChars(ascii, wide, 16, "a\xC4" "b", 3, &status);
    ZW_REQUIRE(status <= 0 && n == 3 && std::wstring(wide) == L"a?b");
    char narrow[16] = {};
    // Each of the two non-ASCII units becomes one "?", so four units give four bytes.
    n = icu.ucnv_fromUChars(ascii, narrow, 16, L"x\u00e9y\u4e00", 4, &status);
    ZW_REQUIRE(status <= 0 && n == 4 && std::string(narrow) == "x?y?");
    // Closing the converter frees both contexts through the callbacks.
    icu.ucnv_close(ascii);
    // Only after ucnv_close, which still calls into this module.
    FreeLibrary(module);
    return 0;
}

// Unloading, and ending the process, with a refnum still open.
ZW_SCENARIO(UnloadAndEndWithOpenRefnums)
{
    // Round 0 unloads the module while a refnum is open; round 1 loads it again and ends the
    // process in the same state.
    for (int round = 0; round < 2; ++round) {
        HMODULE module = LoadLibraryA(BinPath("zwStorage.dll").c_str());
        ZW_REQUIRE(module);
        void* refnum = nullptr;
        ZW_REQUIRE(zwtest::ProcAs<OpenDataObjFn>(module, "OpenDataObj")(0, &refnum) == 0);
        if (round == 1)
            ExitProcess(0);
        ZW_REQUIRE(FreeLibrary(module));
    }
    // Success leaves through ExitProcess(0), so getting here means failure.
    return 1;
}

TEST(ZwStorageCallbacks, SubstituteOnARealConverter)
{
    EXPECT_EQ(zwtest::RunScenario("ExportedCallbacksSubstituteOnARealConverter"), 0);
}

TEST(ZwStorageLifetime, UnloadAndEndWithOpenRefnums)
{
    EXPECT_EQ(zwtest::RunScenario("UnloadAndEndWithOpenRefnums"), 0);
}
