// The library's export table: the five classes under this compiler's names.
#include "zwtest.h"

#include <gtest/gtest.h>

namespace {

// Compares the DLL's export table with a fixed list of Itanium ABI names. The names encode
// parameter types but not return types of ordinary members: _ZN8ZWModGen15RequestResourceEii is
// ZWModGen, a 15-letter name and two ints. A changed parameter therefore needs a new entry here,
// while a changed return type leaves the name as it was.
TEST(ZwModGenExports, AreExactlyTheClassMembers)
{
    // Constructors appear twice: C1 builds a complete object, C2 the base part of a derived one,
    // which generators and hosts in other modules need. D1 and D2 are the same pair for
    // destructors, and D0, the deleting destructor, exists only for the two classes with a virtual
    // one. RS_ in the assignments of VPortData and VGenericData is a non-const reference, because
    // assigning empties the source; RKS_ is a const one.
    const std::vector<zwtest::ExpectedExport> expected = {
        // ZWComponent: constructors, assignment, destructors, table and type.
        {"_ZN11ZWComponentC1Ev"}, {"_ZN11ZWComponentC2Ev"},
        {"_ZN11ZWComponentC1ERKS_"}, {"_ZN11ZWComponentC2ERKS_"},
        {"_ZN11ZWComponentaSERKS_"},
        {"_ZN11ZWComponentD0Ev"}, {"_ZN11ZWComponentD1Ev"}, {"_ZN11ZWComponentD2Ev"},
        {"_ZTV11ZWComponent"}, {"_ZTI11ZWComponent"},
        // ZWModGen: constructors, assignment, destructors, table and type.
        {"_ZN8ZWModGenC1Ev"}, {"_ZN8ZWModGenC2Ev"},
        {"_ZN8ZWModGenC1EP11ZWComponent"}, {"_ZN8ZWModGenC2EP11ZWComponent"},
        {"_ZN8ZWModGenC1ERKS_"}, {"_ZN8ZWModGenC2ERKS_"},
        {"_ZN8ZWModGenaSERKS_"},
        {"_ZN8ZWModGenD0Ev"}, {"_ZN8ZWModGenD1Ev"}, {"_ZN8ZWModGenD2Ev"},
        {"_ZTV8ZWModGen"}, {"_ZTI8ZWModGen"},
        // ZWModGen: the generator's own operations.
        {"_ZN8ZWModGen7ModInfoEv"},
        {"_ZN8ZWModGen19ModPrintDeclarationERSt14basic_ofstreamIcSt11char_traitsIcEE"},
        {"_ZN8ZWModGen21ModPrintInstantiationERSt14basic_ofstreamIcSt11char_traitsIcEE"},
        {"_ZN8ZWModGen22ModPrintImplementationERSt14basic_ofstreamIcSt11char_traitsIcEE"},
        // ZWModGen: the 18 forwarders.
        {"_ZN8ZWModGen10GetModNameEv"},
        {"_ZN8ZWModGen16GetDecoratedNameEv"},
        {"_ZN8ZWModGen19ChangeDecoratedNameEPc"},
        {"_ZN8ZWModGen8GetResIDEv"},
        {"_ZN8ZWModGen11GetNumPortsEv"},
        {"_ZN8ZWModGen15GetZWPortNumberEi"},
        {"_ZN8ZWModGen11GetPortNameEi"},
        {"_ZN8ZWModGen17GetPortConnectionEi"},
        {"_ZN8ZWModGen16GetPortDirectionEi"},
        {"_ZN8ZWModGen12GetPortWidthEi"},
        {"_ZN8ZWModGen12GetNumFramesEv"},
        {"_ZN8ZWModGen12GetFrameDataEi"},
        {"_ZN8ZWModGen27GetPortDataFromZWPortNumberEi"},
        {"_ZN8ZWModGen11GetPortDataEi"},
        {"_ZN8ZWModGen14GetNumGenericsEv"},
        {"_ZN8ZWModGen14GetGenericDataEi"},
        {"_ZN8ZWModGen15RequestResourceEii"},
        {"_ZN8ZWModGen22RequestEnvironmentPortEiiiPc"},
        // The records: constructor, destructor, assignment.
        {"_ZN9VPortDataC1Ev"}, {"_ZN9VPortDataC2Ev"},
        {"_ZN9VPortDataD1Ev"}, {"_ZN9VPortDataD2Ev"},
        {"_ZN9VPortDataaSERS_"},
        {"_ZN10VFrameDataC1Ev"}, {"_ZN10VFrameDataC2Ev"},
        {"_ZN10VFrameDataD1Ev"}, {"_ZN10VFrameDataD2Ev"},
        {"_ZN10VFrameDataaSERKS_"},
        {"_ZN12VGenericDataC1Ev"}, {"_ZN12VGenericDataC2Ev"},
        {"_ZN12VGenericDataD1Ev"}, {"_ZN12VGenericDataD2Ev"},
        {"_ZN12VGenericDataaSERS_"},
    };
    // An empty string is the only result accepted.
    EXPECT_EQ(zwtest::CompareExports(zwtest::ExeDir() + "\\zwmodgen.dll", expected), "");
}

} // namespace
