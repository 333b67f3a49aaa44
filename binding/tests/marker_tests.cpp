// This executable is the engine by AZNewHandle alone: it carries the engine
// services but no gZWRTVersion.
#include "probe_client.h"
#include "zwrt_controls.h"
#include "zwtest.h"

#include <gtest/gtest.h>

ZW_SCENARIO(BindsAgainstExecutableWithOnlyAZNewHandle)
{
    HMODULE self = GetModuleHandleA(nullptr);
    // Checks the premise: with gZWRTVersion present, the search would succeed on its first marker
    // and never ask for AZNewHandle.
    ZW_REQUIRE(GetProcAddress(self, "gZWRTVersion") == nullptr);
    ZW_REQUIRE(GetProcAddress(self, "AZNewHandle") != nullptr);
    // The rival the search would fall back to, so an unrecognised executable shows up as a wrong
    // count and not as a fatal box.
    HMODULE dll = LoadLibraryA("zwrt.dll");
    ZW_REQUIRE(dll != nullptr);
    probe::Probe p;
    ZW_REQUIRE(p.Load());
    ZW_REQUIRE(p.As<probe::StrLenFn>("StrLen")(reinterpret_cast<const uint8_t*>("abcd")) == 4);
    ZW_REQUIRE(EngineDouble(self).CallCount("StrLen") == 1);
    ZW_REQUIRE(EngineDouble(dll).CallCount("StrLen") == 0);
    return 0;
}

TEST(EngineSearch, ExecutableExportingOnlyAZNewHandleIsTheEngine)
{
    EXPECT_EQ(zwtest::RunScenario("BindsAgainstExecutableWithOnlyAZNewHandle"), 0);
}
