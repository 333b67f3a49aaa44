// This executable is no engine. Binding must find a loaded zwrt.dll, or stop
// the process with the fatal message box and exit code 1.
#include "probe_client.h"
#include "zwrt_controls.h"
#include "zwtest.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

const uint8_t kText[] = "abc";
// Shared by both processes: the scenario's process registers the class, and the parent finds the
// window by it.
const char kOwnerClass[] = "ZwBindingTestWindow";

// A visible top-level window of the scenario's thread, to see that the fatal
// box is task-modal (it disables the thread's other windows).
void ShowOwnWindow()
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = kOwnerClass;
    RegisterClassA(&wc);
    HWND w = CreateWindowA(kOwnerClass, "own", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100, nullptr, nullptr,
                           wc.hInstance, nullptr);
    ShowWindow(w, SW_SHOW);
}

// The defaults of the flags are the failing values, so a box that never appears cannot pass a test
// by leaving them untouched.
struct FatalBox {
    std::string text;
    bool onlyOk = false;
    bool ownWindowDisabled = false;
    bool zwrtLoaded = true;
    std::optional<DWORD> exitCode;
};

// Runs the scenario in a child process, because a fatal stop ends the process it happens in. The
// box blocks the child's thread, so everything that needs a live child is read before OK is
// pressed.
FatalBox RunToFatalBox(const std::string& scenario)
{
    FatalBox result;
    auto child = zwtest::ChildProcess::Scenario(scenario);
    HWND box = zwtest::WaitForMessageBox(child->Pid(), "Fatal Error");
    if (box) {
        result.text = zwtest::MessageBoxText(box);
        // FatalStop passes no owner window, so the box must have none.
        result.onlyOk = zwtest::HasButton(box, IDOK) && !zwtest::HasButton(box, IDCANCEL) &&
                        GetWindow(box, GW_OWNER) == nullptr;
        // The search by class name crosses process borders. MB_TASKMODAL without an owner disables
        // the top-level windows of the calling thread, which is what this reads.
        HWND own = FindWindowA(kOwnerClass, nullptr);
        result.ownWindowDisabled = own && !IsWindowEnabled(own);
        auto modules = zwtest::LoadedModules(child->Pid());
        result.zwrtLoaded = std::find(modules.begin(), modules.end(), "zwrt.dll") != modules.end();
        // Releases the child from MessageBoxA into ExitProcess(1).
        zwtest::PressButton(box, IDOK);
    }
    result.exitCode = child->Wait();
    return result;
}

} // namespace

ZW_SCENARIO(CallWithoutEngine)
{
    // The window must belong to the thread that makes the failing call; a task-modal box leaves
    // other threads' windows enabled.
    ShowOwnWindow();
    probe::Probe p;
    ZW_REQUIRE(p.Load());
    p.As<probe::StrLenFn>("StrLen")(kText);
    return 0; // not reached
}

ZW_SCENARIO(CallMissingFunction)
{
    ShowOwnWindow();
    probe::Probe p;
    ZW_REQUIRE(p.Load());
    // A module that is not null suppresses the search, so binding gets as far as GetProcAddress
    // and fails there, with the second of the two fatal texts.
    p.SetEngine(GetModuleHandleA(nullptr)); // a module without StrLen
    p.As<probe::StrLenFn>("StrLen")(kText);
    return 0; // not reached
}

TEST(FatalStop, NoEngineShowsNotCalledFromZorwellAndExitsWithOne)
{
    // If the DLL were absent from the disk, finding it not loaded would prove nothing.
    ASSERT_NE(GetFileAttributesA((zwtest::ExeDir() + "\\zwrt.dll").c_str()), INVALID_FILE_ATTRIBUTES)
        << "zwrt.dll must lie on disk beside the test to show that it is not loaded";
    FatalBox box = RunToFatalBox("CallWithoutEngine");
    EXPECT_EQ(box.text, "ZORWELL.LIB was not called from a Zorwell process.");
    EXPECT_TRUE(box.onlyOk);
    EXPECT_TRUE(box.ownWindowDisabled);
    EXPECT_FALSE(box.zwrtLoaded);
    EXPECT_EQ(box.exitCode, 1u);
}

TEST(FatalStop, MissingFunctionShowsItsNameQuotedAndExitsWithOne)
{
    FatalBox box = RunToFatalBox("CallMissingFunction");
    EXPECT_EQ(box.text, "ZORWELL.LIB could not locate \"StrLen\".");
    EXPECT_TRUE(box.onlyOk);
    EXPECT_TRUE(box.ownWindowDisabled);
    EXPECT_EQ(box.exitCode, 1u);
}

ZW_SCENARIO(BindsAgainstLoadedDll)
{
    // Must come before the first bound call: the search asks GetModuleHandleA, which finds only
    // modules that are already loaded.
    HMODULE dll = LoadLibraryA("zwrt.dll");
    ZW_REQUIRE(dll != nullptr);
    probe::Probe p;
    ZW_REQUIRE(p.Load());
    ZW_REQUIRE(p.As<probe::StrLenFn>("StrLen")(kText) == 3);
    ZW_REQUIRE(EngineDouble(dll).CallCount("StrLen") == 1);
    return 0;
}

// A null module makes the next unbound call search again; a slot bound
// earlier keeps its address whatever module is handed over later.
ZW_SCENARIO(ModuleVariableRules)
{
    probe::Probe p;
    ZW_REQUIRE(p.Load());
    p.SetEngine(GetModuleHandleA(nullptr));
    // Takes back the module set just before. If it stayed set, the StrLen call below would look in
    // this executable and end in the fatal box.
    p.SetEngine(nullptr);
    // Loaded only after the reset, so the call below succeeds only if the search runs at the call
    // and not inside SetZWRTModule.
    HMODULE dll = LoadLibraryA("zwrt.dll");
    ZW_REQUIRE(dll != nullptr);
    ZW_REQUIRE(p.As<probe::StrLenFn>("StrLen")(kText) == 3);
    EngineDouble engine(dll);
    ZW_REQUIRE(engine.CallCount("StrLen") == 1);
    // kernel32.dll has no StrLen, so binding again would stop the process. The count going from 1
    // to 2 shows that the filled slot still leads to zwrt.dll.
    p.SetEngine(GetModuleHandleA("kernel32.dll"));
    ZW_REQUIRE(p.As<probe::StrLenFn>("StrLen")(kText) == 3);
    ZW_REQUIRE(engine.CallCount("StrLen") == 2);
    return 0;
}

TEST(EngineSearch, LoadedZwrtDllIsTheEngineOfAPlainProcess)
{
    EXPECT_EQ(zwtest::RunScenario("BindsAgainstLoadedDll"), 0);
}

TEST(EngineSearch, NullModuleSearchesAgainAndBoundSlotsKeepTheirAddress)
{
    EXPECT_EQ(zwtest::RunScenario("ModuleVariableRules"), 0);
}

// The module may export only its own three functions. The bound entry points share the engine's
// names, yet must stay internal.
TEST(EntryPoint, EntryPointsAreNotExported)
{
    EXPECT_EQ(zwtest::CompareExports(zwtest::ExeDir() + "\\zwbindprobe.dll",
                                     {{"SetZWRTModule"}, {"ProbeEntry"}, {"ProbeRecord"}}),
              "");
}
