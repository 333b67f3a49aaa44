// The module as Explorer uses it: exports, class factory, counts, loading
// and unloading with the engine, Uninstall.
#include "archive_controls.h"
#include "module.h"
#include "test_files.h"
#include "zwrt_controls.h"
#include "zwtest.h"

#include <gtest/gtest.h>
#include <shlobj.h>

namespace {

using GetClassObjectFn = HRESULT(WINAPI*)(REFCLSID, REFIID, void**);
using CanUnloadFn = HRESULT(WINAPI*)();
using UninstallFn = void(WINAPI*)(HWND, HINSTANCE, LPSTR, int);

// The one class id the tests expect DllGetClassObject to accept.
const CLSID kClass = {0x99F3B825, 0xBDAB, 0x4231, {0x8E, 0xDB, 0x5A, 0x36, 0x9C, 0x2A, 0x2F, 0x80}};

// Loads the module anew for each test and gives that reference back afterwards. A test that frees
// the module itself must set module_ to null.
class ShellModule : public ::testing::Test {
protected:
    void SetUp() override
    {
        module_ = LoadLibraryA("ZWShellExt.dll");
        ASSERT_NE(module_, nullptr) << GetLastError();
        getClassObject_ = zwtest::ProcAs<GetClassObjectFn>(module_, "DllGetClassObject");
        canUnload_ = zwtest::ProcAs<CanUnloadFn>(module_, "DllCanUnloadNow");
    }
    void TearDown() override
    {
        // Null when loading failed, since TearDown runs even after a fatal failure in SetUp, or
        // when the test has already unloaded the module.
        if (!module_)
            return;
        // The engine's client thread has stored its handle before the module goes.
        HMODULE engine = GetModuleHandleA("zwrt.dll");
        // GetModuleHandle takes no reference, so engine must not be used after the FreeLibrary
        // below.
        ArchiveDouble(engine).WaitStoredClients(EngineDouble(engine).CallCount("InitUIThreadClient"));
        FreeLibrary(module_);
    }
    // Returns a reference that the caller must release, or null on failure. One that is kept makes
    // DllCanUnloadNow answer S_FALSE.
    IClassFactory* Factory()
    {
        IClassFactory* factory = nullptr;
        EXPECT_EQ(getClassObject_(kClass, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
        return factory;
    }

    HMODULE module_ = nullptr;
    GetClassObjectFn getClassObject_ = nullptr;
    CanUnloadFn canUnload_ = nullptr;
};

} // namespace

TEST(ShellModuleExports, ExactlyTheFourNames)
{
    EXPECT_EQ(zwtest::CompareExports(zwtest::ExeDir() + "\\ZWShellExt.dll",
                                     {{"DllGetClassObject"}, {"DllCanUnloadNow"}, {"Uninstall"}, {"SetZWRTModule"}}),
              "");
}

TEST_F(ShellModule, OtherClassIdFailsAndClearsTheOutput)
{
    // Starts as a non-null marker, so that an output the call cleared can be told from one it
    // never touched.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(getClassObject_(IID_IShellFolder, IID_IClassFactory, &out), E_FAIL);
    EXPECT_EQ(out, nullptr);
}

TEST_F(ShellModule, FactoryAnswersItsOwnInterfacesOnly)
{
    IClassFactory* factory = Factory();
    ASSERT_NE(factory, nullptr);
    IUnknown* unknown = nullptr;
    EXPECT_EQ(factory->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
    // COM identity: asking an object for IUnknown must give the same pointer each time.
    EXPECT_EQ(unknown, static_cast<IUnknown*>(factory));
    unknown->Release();
    void* other = reinterpret_cast<void*>(1);
    EXPECT_EQ(factory->QueryInterface(IID_IShellFolder, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    void* out = nullptr;
    // The factory merely serves as some non-null outer object; aggregation has to be refused
    // before the interface matters.
    EXPECT_EQ(factory->CreateInstance(reinterpret_cast<IUnknown*>(factory), IID_IShellFolder, &out),
              CLASS_E_NOAGGREGATION);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    factory->Release();
}

TEST_F(ShellModule, UnloadsOnlyWhenNothingIsAliveOrLocked)
{
    // The steps separate the two reasons to stay loaded: first a live factory, then a lock with no
    // factory, then a factory with no lock, and at last neither.
    EXPECT_EQ(canUnload_(), S_OK);
    IClassFactory* factory = Factory();
    ASSERT_NE(factory, nullptr);
    EXPECT_EQ(canUnload_(), S_FALSE);
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    // From here the lock alone holds the module.
    factory->Release();
    EXPECT_EQ(canUnload_(), S_FALSE);
    IClassFactory* again = Factory();
    EXPECT_EQ(again->LockServer(FALSE), S_OK);
    // The lock is gone, but the second factory is still alive.
    EXPECT_EQ(canUnload_(), S_FALSE);
    again->Release();
    EXPECT_EQ(canUnload_(), S_OK);
}

TEST_F(ShellModule, HoldsTheEngineAndItsClientUntilUnloaded)
{
    // Without it the engine could leave together with the module, and the calls made during
    // unloading could not be read afterwards.
    HMODULE engine = LoadLibraryA("zwrt.dll"); // a reference of the test's own
    ASSERT_NE(engine, nullptr);
    ArchiveDouble archives(engine);
    EngineDouble calls(engine);
    ASSERT_TRUE(archives.WaitStoredClients(calls.CallCount("InitUIThreadClient")));
    EXPECT_EQ(archives.LiveClients(), 1);
    // A baseline, so that releases counted earlier do not disturb the check for exactly one more.
    int32_t released = calls.CallCount("UninitZWClient");
    FreeLibrary(module_);
    // Keeps TearDown from freeing the module a second time.
    module_ = nullptr;
    EXPECT_EQ(GetModuleHandleA("ZWShellExt.dll"), nullptr);
    EXPECT_EQ(calls.CallCount("UninitZWClient"), released + 1);
    EXPECT_EQ(archives.LiveClients(), 0);
    FreeLibrary(engine);
}

ZW_SCENARIO(RefusesToLoadWhenClientFails)
{
    // The engine comes first, so its results can be set before the module loads, and this
    // reference keeps it in place between the two attempts.
    HMODULE engine = LoadLibraryA("zwrt.dll");
    ZW_REQUIRE(engine != nullptr);
    ArchiveDouble(engine).ClientResults(5, 0);
    ZW_REQUIRE(LoadLibraryA("ZWShellExt.dll") == nullptr);
    // The failed load asked for a client once and did not try again.
    ZW_REQUIRE(EngineDouble(engine).CallCount("InitUIThreadClient") == 1);
    ArchiveDouble(engine).ClientResults(0, 0);
    // A refused load must leave nothing behind that blocks a later one in the same process.
    ZW_REQUIRE(LoadLibraryA("ZWShellExt.dll") != nullptr);
    ZW_REQUIRE(ArchiveDouble(engine).LiveClients() == 1);
    ZW_REQUIRE(ArchiveDouble(engine).WaitStoredClients(1));
    return 0;
}

TEST(ShellModuleLoad, ClientFailureRefusesTheModule) { EXPECT_EQ(zwtest::RunScenario("RefusesToLoadWhenClientFails"), 0); }

ZW_SCENARIO(UninstallAsks)
{
    HMODULE module = LoadLibraryA("ZWShellExt.dll");
    ZW_REQUIRE(module != nullptr);
    char commandLine[] = "C:\\x\\y.inf";
    // The call does not return until its message box is answered, which is why it runs in a child
    // process.
    zwtest::ProcAs<UninstallFn>(module, "Uninstall")(nullptr, nullptr, commandLine, SW_SHOW);
    return 0;
}

TEST(ShellModuleUninstall, DeclinedQuestionStartsNothing)
{
    auto child = zwtest::ChildProcess::Scenario("UninstallAsks");
    HWND box = zwtest::WaitForMessageBox(child->Pid(), "Windows Explorer support for ZARs");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(zwtest::MessageBoxText(box),
              "Are you sure you want to remove the Windows Explorer support for ZARs from your computer?");
    EXPECT_TRUE(zwtest::HasButton(box, IDYES));
    EXPECT_TRUE(zwtest::HasButton(box, IDNO));
    // Choosing No must let Uninstall return, so the scenario ends with exit code 0.
    zwtest::PressButton(box, IDNO);
    EXPECT_EQ(child->Wait(), 0u);
}

TEST(ShellModuleUninstall, ParametersNameTheInfFile)
{
    // The path is given as narrow text and must end the wide parameters unchanged.
    EXPECT_EQ(zwshell::UninstallParameters("C:\\x\\y.inf"),
              L"rundll.exe setupx.dll,InstallHinfSection DefaultUninstall 132 C:\\x\\y.inf");
}
