// The storage-interface loader: where "binDir" leads, loading on first use,
// use counts, entry points that are missing or report errors.
#include "StqLibrary.h"
#include "storage_test_support.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace qx::stq;
using storagetest::BinPath;
using storagetest::kStqKey;
using storagetest::ScopedRegistryValue;

namespace {

// Tests the loader of stq.dll: the path built from the registry value "binDir", the counting of
// stqInit and stqCleanup, and the exceptions for a missing library, a missing entry point or a
// reported error. Scenarios set binDir, call stqInit and look for the module by name, which adds
// no reference; each successful stqInit is paired with one stqCleanup. An StqDouble needs the
// module's handle, so it is created after stqInit. The load state belongs to the process, so the
// TEST lines at the end start each scenario in one of its own.
std::string LoadedStqPath()
{
    char path[MAX_PATH] = "";
    if (HMODULE m = GetModuleHandleA("stq.dll"))
        GetModuleFileNameA(m, path, MAX_PATH);
    return path;
}

// Runs f and gives the code and message of the storage-interface exception
// it throws (code 0 when none).
template <typename F>
std::pair<int32_t, std::wstring> Thrown(F f)
{
    try {
        f();
    } catch (const Exception& e) {
        // Copies the message into a std::wstring while the exception still exists.
        return {e.code, std::wstring(e.message.c_str())};
    }
    return {0, L""};
}

// Only the path is asked for and nothing gets loaded, so no separate process is needed.
TEST(StqLoader, PathFollowsBinDir)
{
    struct Case {
        // Holds nullopt for an absent value, as distinct from an empty one; both lead to the bare
        // file name.
        std::optional<std::string> binDir;
        std::wstring path;
    } cases[] = {
        {"D:\\lib", L"D:\\lib\\stq.dll"},
        {"D:\\lib\\", L"D:\\lib\\stq.dll"},
        {"", L"stq.dll"},
        {std::nullopt, L"stq.dll"},
        {"D:\\" + std::string(1200, 'x'), L"stq.dll"}, // more than 2000 bytes
    };
    for (const Case& c : cases) {
        // Lives for one pass, so a case never sees the value of the one before. The long case has
        // 3 + 1200 = 1203 characters, which are 2406 bytes in UTF-16.
        ScopedRegistryValue dir(kStqKey, "binDir", c.binDir);
        EXPECT_EQ(std::wstring(StqLibraryPath().c_str()), c.path) << (c.binDir ? c.binDir->substr(0, 20) : "(none)");
    }
}

} // namespace

ZW_SCENARIO(StqMissingThenPresent)
{
    storagetest::TempFolder folder("stq");
    ScopedRegistryValue dir(kStqKey, "binDir", folder.path());
    ZW_REQUIRE(!stqInit());
    // A failed stqInit must not count, or the single stqCleanup below would leave the library
    // loaded.
    ZW_REQUIRE(StqLibrary::instance().useCount() == 0);
    ZW_REQUIRE(folder.Copy(BinPath("stq\\stq.dll"), "stq.dll"));
    // Succeeds in the same process, so the earlier failure wasn't remembered.
    ZW_REQUIRE(stqInit());
    ZW_REQUIRE(_stricmp(LoadedStqPath().c_str(), (folder.path() + "\\stq.dll").c_str()) == 0);
    stqCleanup();
    ZW_REQUIRE(GetModuleHandleA("stq.dll") == nullptr);
    return 0;
}

ZW_SCENARIO(StqUseCounts)
{
    ScopedRegistryValue dir(kStqKey, "binDir", BinPath("stq"));
    ZW_REQUIRE(stqInit() && stqInit());
    StqDouble stq(GetModuleHandleA("stq.dll"));
    // The second stqInit calls the library's own init again and doesn't just raise the count.
    ZW_REQUIRE(stq.InitCalls() == 2 && StqLibrary::instance().useCount() == 2);
    stqCleanup();
    ZW_REQUIRE(GetModuleHandleA("stq.dll") != nullptr);
    ZW_REQUIRE(stq.CleanupCalls() == 1 && StqLibrary::instance().useCount() == 1);
    // Takes the count from 1 to 0 and unloads the library, so the double can't be asked after
    // this.
    stqCleanup();
    ZW_REQUIRE(GetModuleHandleA("stq.dll") == nullptr);
    ZW_REQUIRE(StqLibrary::instance().useCount() == 0);
    // Nothing loaded: every wrapper says so, stqCleanup included.
    const auto notLoaded = std::make_pair(-1006, std::wstring(L"stq not initialized"));
    ZW_REQUIRE(Thrown([] { stqCleanup(); }) == notLoaded);
    ZW_REQUIRE(Thrown([] { stqCreateInstList(); }) == notLoaded);
    ZW_REQUIRE(Thrown([] { stqCreateContainer(); }) == notLoaded);
    // The refused stqCleanup must leave the count at 0 and not take it to -1.
    ZW_REQUIRE(StqLibrary::instance().useCount() == 0);
    return 0;
}

ZW_SCENARIO(StqEntryErrorsBecomeExceptions)
{
    // The folder with its trailing backslash this time.
    ScopedRegistryValue dir(kStqKey, "binDir", BinPath("stq\\"));
    ZW_REQUIRE(stqInit());
    StqDouble stq(GetModuleHandleA("stq.dll"));
    vrk::WString empty;
    struct Entry {
        const char* name;
        // A plain function pointer, to which only lambdas without captures convert; the string is
        // therefore passed in as a parameter.
        qx::stq::Unknown* (*call)(vrk::WString&);
    } entries[] = {
        {"stqGetEnvironment", [](vrk::WString& e) -> qx::stq::Unknown* { return stqGetEnvironment(104, &e, 4228928); }},
        {"stqCreateContainer", [](vrk::WString&) -> qx::stq::Unknown* { return stqCreateContainer(); }},
        {"stqCreateInstList", [](vrk::WString&) -> qx::stq::Unknown* { return stqCreateInstList(); }},
    };
    for (const Entry& e : entries) {
        // Includes a positive code, so that a check for negative values alone would be noticed.
        for (int32_t code : {-1500, -4112, 7}) {
            stq.EntryError(e.name, code);
            ZW_REQUIRE(Thrown([&] { e.call(empty); }) == std::make_pair(code, std::wstring()));
        }
        // Clears the error so that the same entry can be seen to succeed.
        stq.EntryError(e.name, 0);
        qx::stq::Unknown* made = e.call(empty);
        ZW_REQUIRE(made && stq.LiveObjects() == 1);
        // One release destroys the object, so the wrapper must hand it out with a single
        // reference.
        made->release();
        ZW_REQUIRE(stq.LiveObjects() == 0);
    }
    int32_t first = 0, second = 0, nameEmpty = 0;
    stq.LastEnvironmentArgs(&first, &second, &nameEmpty);
    ZW_REQUIRE(first == 104 && second == 4228928 && nameEmpty == 1);
    // Shares the code -1006 with the call on an unloaded library; only the message tells the two
    // apart.
    ZW_REQUIRE(Thrown([] { StqLibrary::instance().getProc("stqNoSuchEntry"); }) ==
               std::make_pair(-1006, std::wstring(L"cannot find function")));
    stqCleanup();
    return 0;
}

ZW_SCENARIO(StqMissingInitEntryLeavesItUnloaded)
{
    ScopedRegistryValue dir(kStqKey, "binDir", BinPath("stq-noinit"));
    // The file can be loaded but has no init entry, so stqInit must undo its own load before it
    // reports failure.
    ZW_REQUIRE(!stqInit());
    ZW_REQUIRE(StqLibrary::instance().useCount() == 0);
    ZW_REQUIRE(GetModuleHandleA("stq.dll") == nullptr);
    return 0;
}

ZW_SCENARIO(StqMissingCleanupEntryStillUnloads)
{
    ScopedRegistryValue dir(kStqKey, "binDir", BinPath("stq-nocleanup"));
    ZW_REQUIRE(stqInit());
    ZW_REQUIRE(GetModuleHandleA("stq.dll") != nullptr);
    // Must neither throw nor stop early because the entry is missing.
    stqCleanup();
    ZW_REQUIRE(StqLibrary::instance().useCount() == 0);
    ZW_REQUIRE(GetModuleHandleA("stq.dll") == nullptr);
    return 0;
}

ZW_SCENARIO(StqDependenciesResolveFromBinDir)
{
    ScopedRegistryValue dir(kStqKey, "binDir", BinPath("stq-withdep"));
    ZW_REQUIRE(stqInit());
    // Windows doesn't by default look for a library's dependencies in that library's own folder,
    // so the way stq.dll is loaded has to provide for it.
    ZW_REQUIRE(GetModuleHandleA("stqdep.dll") != nullptr);
    stqCleanup();
    ZW_REQUIRE(GetModuleHandleA("stq.dll") == nullptr);
    return 0;
}

TEST(StqLoader, DependenciesResolveFromBinDir) { EXPECT_EQ(zwtest::RunScenario("StqDependenciesResolveFromBinDir"), 0); }
TEST(StqLoader, MissingThenPresent) { EXPECT_EQ(zwtest::RunScenario("StqMissingThenPresent"), 0); }
TEST(StqLoader, UseCounts) { EXPECT_EQ(zwtest::RunScenario("StqUseCounts"), 0); }
TEST(StqLoader, EntryErrorsBecomeExceptions) { EXPECT_EQ(zwtest::RunScenario("StqEntryErrorsBecomeExceptions"), 0); }
TEST(StqLoader, MissingInitEntry) { EXPECT_EQ(zwtest::RunScenario("StqMissingInitEntryLeavesItUnloaded"), 0); }
TEST(StqLoader, MissingCleanupEntry) { EXPECT_EQ(zwtest::RunScenario("StqMissingCleanupEntryStillUnloads"), 0); }
