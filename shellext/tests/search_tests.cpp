// The engine search and binding: each case lays out engine files, an ini
// file and registry values, then binds in a fresh copy of this program
// placed in a folder of its own.
#include "dllsearch.h"
#include "test_files.h"
#include "zwtest.h"

#include <gtest/gtest.h>

#include <functional>

using shelltest::TempFolder;

namespace {

const char kRegistryKey[] = "SOFTWARE\\Corvane\\Zorwell Run-Time\\7.1";

// The last place the search cases expect an engine, built from the environment's Program Files
// folder so that it follows the machine's setup.
std::string DefaultEngineFolder()
{
    char programs[MAX_PATH];
    ExpandEnvironmentStringsA("%ProgramFiles%", programs, MAX_PATH);
    return std::string(programs) + "\\Corvane\\Shared\\Zorwell Run-Time\\7.1";
}

std::string Built(const std::string& name) { return zwtest::ExeDir() + "\\" + name; }

// Writes the engine folder to the machine-wide key, which needs administrator rights. The type is
// a parameter so that a case can store the same bytes under a type the search must ignore. The
// length includes the terminating zero.
void SetRegistryPath(const std::string& value, DWORD type = REG_SZ)
{
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kRegistryKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExA(key, "Path", 0, type, reinterpret_cast<const BYTE*>(value.c_str()),
                   static_cast<DWORD>(value.size() + 1));
    RegCloseKey(key);
}

// Deletes the machine's real registry key and default engine folder, not copies of them, so that
// each case starts from nothing.
void ClearMachineState()
{
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, kRegistryKey);
    shelltest::RemoveTree(DefaultEngineFolder());
}

} // namespace

// Binds; the exit code is BindRuntime's result, the engine's file lands in bound.txt.
ZW_SCENARIO(BindEngine)
{
    // Runs in the copied program, so ExeDir is the case's own app folder and bound.txt lands
    // there. The second field asks Windows whether zwrt.dll is in the process, which shows an
    // engine left loaded after a failed bind.
    DWORD result = zwshell::BindRuntime();
    char path[MAX_PATH] = "";
    if (HMODULE engine = zwshell::EngineModule())
        GetModuleFileNameA(engine, path, MAX_PATH);
    std::string loaded = GetModuleHandleA("zwrt.dll") ? "loaded" : "none";
    shelltest::WriteText(zwtest::ExeDir() + "\\bound.txt", std::string(path) + "|" + loaded);
    return static_cast<int>(result);
}

// One layout and its expected outcome. arrange runs after the machine state is cleared and the app
// folder exists, but before the child starts.
struct SearchCase {
    const char* name;
    std::function<void(const TempFolder&)> arrange;
    DWORD expectedCode;
    const char* expectedEngine; // below the temporary folder; "" for none, "*" for the default folder
};

class EngineSearch : public ::testing::TestWithParam<SearchCase> {};

TEST_P(EngineSearch, FindsChecksAndBinds)
{
    const SearchCase& c = GetParam();
    ClearMachineState();
    TempFolder temp("search");
    shelltest::MakeFolder(temp / "app");
    // The copy is called search.exe because Ini writes search.ini beside it.
    std::string exe = temp / "app\\search.exe";
    ASSERT_TRUE(shelltest::CopyTo(zwtest::ThisExePath(), exe));
    c.arrange(temp);

    auto child = zwtest::ChildProcess::Start("\"" + exe + "\" --zw-scenario=BindEngine");
    auto code = child->Wait();
    // Cleared once the child has ended and before the assertion, which would leave the test early
    // and let this case's registry value or engine reach later ones.
    ClearMachineState();
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, c.expectedCode);

    std::string bound = shelltest::ReadText(temp / "app\\bound.txt");
    std::string expected = c.expectedEngine;
    if (expected == "*")
        expected = DefaultEngineFolder() + "\\zwrt.dll";
    else if (!expected.empty())
        expected = temp / expected;
    // A bound engine gives its full path and "|loaded". A failed bind must give exactly "|none":
    // no path, and no zwrt.dll left in the process.
    EXPECT_EQ(bound, expected + (expected.empty() ? "|none" : "|loaded"));
}

namespace {

// Installs a built DLL under the name zwrt.dll whatever its own name, so the search finds the
// stubs as it would the real engine.
void Engine(const TempFolder& t, const std::string& folder, const std::string& built = "zwrt.dll")
{
    shelltest::MakeFolder(t / folder);
    shelltest::CopyTo(Built(built), t / (folder + "\\zwrt.dll"));
}
void Ini(const TempFolder& t, const std::string& folder)
{
    shelltest::WriteText(t / "app\\search.ini", "[ZWRT]\r\nDLLPath=" + folder + "\r\n");
}

// Precedence cases put an engine in two places and expect the one from the earlier place. Code
// 1157 is Windows' ERROR_DLL_NOT_FOUND, for no usable candidate; 1114 is ERROR_DLL_INIT_FAILED,
// for an engine that lacks a needed function.
const SearchCase kCases[] = {
    {"IniFileFirst", [](const TempFolder& t) { Engine(t, "ini"); Engine(t, "app"); Ini(t, t / "ini"); },
     0, "ini\\zwrt.dll"},
    {"IniFolderWithoutEngineFallsToExecutableFolder",
     [](const TempFolder& t) { shelltest::MakeFolder(t / "empty"); Ini(t, t / "empty"); Engine(t, "app"); },
     0, "app\\zwrt.dll"},
    {"ExecutableFolderBeforeRegistry",
     [](const TempFolder& t) { Engine(t, "app"); Engine(t, "reg"); SetRegistryPath(t / "reg"); }, 0, "app\\zwrt.dll"},
    {"RegistryPath", [](const TempFolder& t) { Engine(t, "reg"); SetRegistryPath(t / "reg"); }, 0, "reg\\zwrt.dll"},
    {"RegistryValueOfAnotherTypeIsIgnored",
     [](const TempFolder& t) { Engine(t, "reg"); SetRegistryPath(t / "reg", REG_BINARY); }, 1157, ""},
    {"ProgramFilesFolder",
     [](const TempFolder&) {
         // The only case that writes to the real Program Files folder; the test's
         // ClearMachineState removes it again.
         shelltest::MakeFolder(DefaultEngineFolder());
         shelltest::CopyTo(Built("zwrt.dll"), DefaultEngineFolder() + "\\zwrt.dll");
     },
     0, "*"},
    {"NothingFoundLoadsNothing", [](const TempFolder&) {}, 1157, ""},
    {"IniPathTooLongIsNoCandidate",
     [](const TempFolder& t) { Ini(t, "C:\\" + std::string(515, 'x')); }, 1157, ""},
    {"VersionMismatchFreesTheEngine",
     [](const TempFolder& t) { Engine(t, "old", "zwrt_stub70.dll"); Ini(t, t / "old"); }, 4, ""},
    {"MissingTableFunction",
     [](const TempFolder& t) { Engine(t, "broken", "zwrt_stub_nostrret.dll"); Ini(t, t / "broken"); }, 1114, ""},
    {"MissingLazilyBoundFunction",
     [](const TempFolder& t) { Engine(t, "broken", "zwrt_stub_nolist.dll"); Ini(t, t / "broken"); }, 1114, ""},
};

} // namespace

// The case names become part of the test names, so they must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, EngineSearch, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A zwrt.dll that the process has loaded already is used without a search.
ZW_SCENARIO(UsesLoadedEngine)
{
    TempFolder temp("loaded");
    shelltest::MakeFolder(temp / "pre");
    ZW_REQUIRE(shelltest::CopyTo(Built("zwrt.dll"), temp / "pre\\zwrt.dll"));
    // Loaded from a folder named in neither an ini file nor the registry here, so a bind to this
    // handle shows that the loaded module was taken.
    HMODULE pre = LoadLibraryA((temp / "pre\\zwrt.dll").c_str());
    ZW_REQUIRE(pre != nullptr);
    ZW_REQUIRE(zwshell::BindRuntime() == 0);
    ZW_REQUIRE(zwshell::EngineModule() == pre);
    // The engine keeps a reference of its own.
    FreeLibrary(pre);
    // The test's own reference is gone by now. Had BindRuntime not taken one, the DLL would have
    // been unloaded and this lookup would return null.
    ZW_REQUIRE(GetModuleHandleA("zwrt.dll") == pre);
    // Released before temp goes out of scope, since Windows does not let the file of a loaded DLL
    // be deleted.
    zwshell::ReleaseRuntime();
    return 0;
}

TEST(EngineSearchLoaded, AlreadyLoadedEngineIsUsed) { EXPECT_EQ(zwtest::RunScenario("UsesLoadedEngine"), 0); }
