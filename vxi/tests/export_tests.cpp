/*
 * Checks the export table of the built zwVXI.dll against a fixed list of names. The list is the
 * only expectation: one test checks its length, turns each name into an expected export and passes
 * them all to the shared comparison, which must return an empty text. No library function is
 * called here, so behaviour is left to the scenario tests.
 */
#include "zwtest.h"

#include <gtest/gtest.h>

namespace {

// The library's own exports and the 123 wrappers, by function group.
const char* const kExports[] = {
    "fInitVXIlibrary", "fCloseVXIlibrary", "fGetVersionZWSB", "fPollHandler", "SetZWRTModule",
    // device information
    "fCreateDevInfo", "fFindDevLA", "fGetDevInfoShort", "fGetDevInfoLong", "fGetDevInfoStr", "fSetDevInfoShort",
    "fSetDevInfoLong", "fSetDevInfoStr",
    // commander word serial
    "fWSwrt", "fWSrd", "fWScmd", "fWSresp", "fWSLcmd", "fWSLresp", "fWSEcmd", "fWSsetTmo", "fWSgetTmo", "fWStrg",
    "fWSclr", "fWSabort",
    // servant word serial
    "fSetWSSwrtHandler", "fGetWSSwrtHandler", "fSetWSSrdHandler", "fGetWSSrdHandler", "fSetWSScmdHandler",
    "fGetWSScmdHandler", "fSetWSSLcmdHandler", "fGetWSSLcmdHandler", "fSetWSSEcmdHandler", "fGetWSSEcmdHandler",
    "fWSSenable", "fWSSdisable", "fWSSrd", "fWSSwrt", "fWSSsendResp", "fWSSnoResp", "fWSSLsendResp", "fWSSLnoResp",
    "fWSSabort", "fGenProtError", "fRespProtError",
    // address mapping and bus access
    "fMapVXIAddress", "fUnMapVXIAddress", "fGetWindowRange", "fGetByteOrder", "fSetByteOrder", "fGetPrivilege",
    "fSetPrivilege", "fGetContext", "fSetContext", "fVXIpeek", "fVXIpoke", "fGetVXIbusStatus", "fGetVXIbusStatusInd",
    // register and block transfer
    "fVXIin", "fVXIout", "fVXIinReg", "fVXIoutReg", "fVXImove",
    // local resources, shared memory
    "fVXIinLR", "fVXIoutLR", "fReadMODID", "fSetMODID", "fGetMyLA", "fVXImemAlloc", "fVXImemCopy", "fVXImemFree",
    // signals
    "fSetSignalHandler", "fGetSignalHandler", "fSignalDeq", "fSignalEnq", "fSignalJam", "fEnableSignalInt",
    "fDisableSignalInt", "fRouteSignal", "fWaitForSignal",
    // VXI interrupts
    "fSetVXIintHandler", "fGetVXIintHandler", "fAcknowledgeVXIint", "fEnableVXIint", "fDisableVXIint",
    "fEnableVXItoSignalInt", "fDisableVXItoSignalInt", "fRouteVXIint", "fVXIintAcknowledgeMode", "fAssertVXIint",
    "fDeAssertVXIint",
    // triggers
    "fSetTrigHandler", "fGetTrigHandler", "fSrcTrig", "fEnableTrigSense", "fDisableTrigSense", "fAcknowledgeTrig",
    "fWaitForTrig", "fMapTrigToTrig", "fUnMapTrigToTrig", "fTrigAssertConfig", "fTrigCntrConfig", "fTrigExtConfig",
    "fTrigTickConfig",
    // system interrupts
    "fSetACfailHandler", "fGetACfailHandler", "fSetBusErrorHandler", "fGetBusErrorHandler", "fSetSoftResetHandler",
    "fGetSoftResetHandler", "fSetSysfailHandler", "fGetSysfailHandler", "fSetSysresetHandler", "fGetSysresetHandler",
    "fEnableACfail", "fDisableACfail", "fEnableSoftReset", "fDisableSoftReset", "fEnableSysfail", "fDisableSysfail",
    "fEnableSysreset", "fDisableSysreset", "fAssertSysreset",
    // bus mapping
    "fMapTTLtrig", "fMapECLtrig", "fMapVXIint", "fMapUtilBus",
};

} // namespace

// An export added, dropped or renamed needs the same change in kExports, and a new total needs the
// count below changed too. The names are plain, without the leading underscore and @bytes suffix
// of 32-bit stdcall decoration. The path is built from the test executable's folder, so the DLL
// has to lie beside it.
TEST(VxiExports, ExactlyTheLibraryExportsAndTheWrappersUndecorated)
{
    // 5 own exports + 123 wrappers = 128. This guards the list itself: a lost comma joins two
    // neighbouring literals into one name and gives 127, and a name entered twice gives 129.
    // ASSERT ends the test here, before a wrong list is compared.
    ASSERT_EQ(std::size(kExports), 128u);
    std::vector<zwtest::ExpectedExport> expected(std::begin(kExports), std::end(kExports));
    EXPECT_EQ(zwtest::CompareExports(zwtest::ExeDir() + "\\zwVXI.dll", expected), "");
}
