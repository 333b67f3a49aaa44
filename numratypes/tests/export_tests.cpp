// The export table under both compilers' names, a caller built by the
// Microsoft-ABI compiler, and engine binding through a loaded zwrt.dll.
#include "test_values.h"
#include "zwrt_controls.h"
#include "zwtest.h"

#include <gtest/gtest.h>

namespace {

std::string ModulePath(const char* name)
{
    return zwtest::ExeDir() + "\\" + name;
}

} // namespace

TEST(Exports, EveryFunctionUnderBothCompilersNames)
{
    // Each C++ function is listed under two manglings, while SetZWRTModule is extern "C" and has a
    // single name. In _Z13ZWToNumraRealPKcPK9_NumraAPI, 13 is the length of the function name, PKc
    // is const char* and PK9_NumraAPI a pointer to const _NumraAPI. Changing a parameter type
    // therefore changes both names. Changing a return type changes only the Microsoft name,
    // because the other scheme leaves it out for plain functions.
    EXPECT_EQ(zwtest::CompareExports(ModulePath("NumraTypes.dll"), {
        {"SetZWRTModule"},
        {"_Z16getNumraTypeListPPPsPPPcPi"},
        {"_Z13ZWToNumraRealPKcPK9_NumraAPI"},
        {"_Z16ZWToNumraComplexPKcPK9_NumraAPI"},
        {"_Z15ZWToNumraMatrixPKsPKcPK9_NumraAPI"},
        {"_Z15ZWToNumraStringPKcPK9_NumraAPI"},
        {"_Z20ZWToNumraStringArrayPKsPKcPK9_NumraAPI"},
        {"_Z19ZWToNumraStateSpacePKsPKcPK9_NumraAPI"},
        {"_Z25ZWToNumraTransferFunctionPKsPKcPK9_NumraAPI"},
        {"_Z21ZWToNumraZeroPoleGainPKsPKcPK9_NumraAPI"},
        {"_Z13ZWToNumraTypePKsPKcPK9_NumraAPI"},
        {"_Z13NumraToZWRealPKcPK9et_matrix"},
        {"_Z16NumraToZWComplexPKcPK9et_matrix"},
        {"_Z15NumraToZWMatrixPKsPKcPK9et_matrix"},
        {"_Z15NumraToZWStringPKcPK9et_string"},
        {"_Z20NumraToZWStringArrayPKsPKcPK9et_string"},
        {"_Z19NumraToZWStateSpacePKsPKcPK14et_state_space"},
        {"_Z25NumraToZWTransferFunctionPKsPKcPK10et_num_den"},
        {"_Z21NumraToZWZeroPoleGainPKsPKcPK12et_zero_pole"},
        {"_Z13NumraToZWTypePKsPcPK10externType"},
        {"?getNumraTypeList@@YAXPAPAPAFPAPAPADPAH@Z"},
        {"?ZWToNumraReal@@YAPAUet_matrix@@PBDPBU_NumraAPI@@@Z"},
        {"?ZWToNumraComplex@@YAPAUet_matrix@@PBDPBU_NumraAPI@@@Z"},
        {"?ZWToNumraMatrix@@YAPAUet_matrix@@PBFPBDPBU_NumraAPI@@@Z"},
        {"?ZWToNumraString@@YAPAUet_string@@PBDPBU_NumraAPI@@@Z"},
        {"?ZWToNumraStringArray@@YAPAUet_string@@PBFPBDPBU_NumraAPI@@@Z"},
        {"?ZWToNumraStateSpace@@YAPAUet_state_space@@PBFPBDPBU_NumraAPI@@@Z"},
        {"?ZWToNumraTransferFunction@@YAPAUet_num_den@@PBFPBDPBU_NumraAPI@@@Z"},
        {"?ZWToNumraZeroPoleGain@@YAPAUet_zero_pole@@PBFPBDPBU_NumraAPI@@@Z"},
        {"?ZWToNumraType@@YAPAW4externType@@PBFPBDPBU_NumraAPI@@@Z"},
        {"?NumraToZWReal@@YAHPBDPBUet_matrix@@@Z"},
        {"?NumraToZWComplex@@YAHPBDPBUet_matrix@@@Z"},
        {"?NumraToZWMatrix@@YAHPBFPBDPBUet_matrix@@@Z"},
        {"?NumraToZWString@@YAHPBDPBUet_string@@@Z"},
        {"?NumraToZWStringArray@@YAHPBFPBDPBUet_string@@@Z"},
        {"?NumraToZWStateSpace@@YAHPBFPBDPBUet_state_space@@@Z"},
        {"?NumraToZWTransferFunction@@YAHPBFPBDPBUet_num_den@@@Z"},
        {"?NumraToZWZeroPoleGain@@YAHPBFPBDPBUet_zero_pole@@@Z"},
        {"?NumraToZWType@@YAHPBFPADPBW4externType@@@Z"}
    }), "");
}

TEST(Exports, BothNamesOfAFunctionAreTheSameCode)
{
    HMODULE module = LoadLibraryA("NumraTypes.dll");
    ASSERT_NE(module, nullptr);
    // A sample of three: the type list and the general conversion in each direction. Equal
    // addresses mean that the second name is an alias of the function, not a forwarding stub with
    // an address of its own.
    const std::pair<const char*, const char*> pairs[] = {
        {"_Z16getNumraTypeListPPPsPPPcPi", "?getNumraTypeList@@YAXPAPAPAFPAPAPADPAH@Z"},
        {"_Z13NumraToZWTypePKsPcPK10externType", "?NumraToZWType@@YAHPBFPADPBW4externType@@@Z"},
        {"_Z13ZWToNumraTypePKsPKcPK9_NumraAPI", "?ZWToNumraType@@YAPAW4externType@@PBFPBDPBU_NumraAPI@@@Z"},
    };
    for (auto [ours, microsoft] : pairs)
        EXPECT_EQ(GetProcAddress(module, ours), GetProcAddress(module, microsoft)) << ours;
}

TEST(Exports, MicrosoftCompiledCallerCallsEveryExport)
{
    std::string commandLine = "\"";
    // The quotes keep a path with spaces together as one program name.
    commandLine.append(ModulePath("numratypes_msvc_caller.exe")).append("\"");
    auto child = zwtest::ChildProcess::Start(commandLine);
    ASSERT_TRUE(child->Started());
    std::optional<DWORD> code = child->Wait(60000);
    ASSERT_TRUE(code.has_value());
    // The child reports through its exit code: 0 when all its checks passed, otherwise the number
    // of the check that failed first.
    EXPECT_EQ(*code, 0u) << "number of the first failed check";
}

// The executable is no engine: conversions bind against a loaded zwrt.dll.
ZW_SCENARIO(BindsAgainstLoadedEngineDll)
{
    // Has to come before the first conversion, because that is when an engine is needed, and
    // without one the process stops.
    HMODULE engineDll = LoadLibraryA("zwrt.dll");
    ZW_REQUIRE(engineDll != nullptr);
    numradbl::Package package;
    numradbl::String* text = package.MakeString("bound");
    // A null handle is the empty string, so the conversion must make a new handle. That accounts
    // for the one DSNewHandle call expected below, and the five bytes of "bound" for the count of
    // 5.
    HostHandle slot = nullptr;
    ZW_REQUIRE(NumraToZWString(reinterpret_cast<const char*>(&slot), reinterpret_cast<const et_string*>(text)) == 1);
    ZW_REQUIRE(slot != nullptr && (*reinterpret_cast<HostStringHandle>(slot))->cnt == 5);
    // Attached only after the conversion, yet expected to report its calls, so the counts must be
    // kept by the loaded DLL and not by this object. They show that the conversion reached this
    // very module.
    EngineDouble engine(engineDll);
    ZW_REQUIRE(engine.CallCount("DSNewHandle") == 1 && engine.CallCount("MoveBlock") == 1);
    return 0;
}

TEST(EngineBinding, ConversionsUseALoadedZwrtDll)
{
    // The scenario is found by its name as text, so renaming it above means changing this string
    // too.
    EXPECT_EQ(zwtest::RunScenario("BindsAgainstLoadedEngineDll"), 0);
}

// Without any engine, the first conversion that needs one stops the process.
ZW_SCENARIO(ConvertsWithoutEngine)
{
    numradbl::Package package;
    HostHandle slot = nullptr;
    NumraToZWString(reinterpret_cast<const char*>(&slot), reinterpret_cast<const et_string*>(package.MakeString("x")));
    // Reached only if the conversion returns, and 0 then differs from the exit code 1 that the
    // test below expects.
    return 0;
}

TEST(EngineBinding, NoEngineStopsTheProcessWithTheFatalBox)
{
    // Started without waiting for its end, because the child stays in its message box until this
    // test presses the button. Waiting for the exit code first would only run into the timeout.
    auto child = zwtest::ChildProcess::Scenario("ConvertsWithoutEngine");
    HWND box = zwtest::WaitForMessageBox(child->Pid(), "Fatal Error");
    // Stops here when no box appeared, since the text and the button below need a window.
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(zwtest::MessageBoxText(box), "ZORWELL.LIB was not called from a Zorwell process.");
    zwtest::PressButton(box, IDOK);
    std::optional<DWORD> code = child->Wait();
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(*code, 1u);
}
