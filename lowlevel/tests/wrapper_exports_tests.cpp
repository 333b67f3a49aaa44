// The export table of hbrvxdWrapper.dll: undecorated names at their ordinals.
#include "zwtest.h"

#include <gtest/gtest.h>

// Checks the export table of the hbrvxdWrapper.dll in the test program's own folder against a list
// of name and ordinal pairs.
TEST(HbrvxdWrapperExports, NamesAndOrdinals)
{
    // The comparison is expected to yield an empty string, so a non-empty result fails the test
    // and appears in its message. Programs may import by number instead of by name, so moving an
    // entry to another ordinal would break them even when the names stay the same.
    EXPECT_EQ(zwtest::CompareExports(zwtest::ExeDir() + "\\hbrvxdWrapper.dll",
                                     {{"HBRLowLevelSupportDriverLoaded", 1},
                                      {"HBR_inp", 2},
                                      {"HBR_inpd", 3},
                                      {"HBR_inpw", 4},
                                      {"HBR_outp", 5},
                                      {"HBR_outpd", 6},
                                      {"HBR_outpw", 7},
                                      {"DisableInterrupts", 8},
                                      {"EnableInterrupts", 9},
                                      {"GetInterruptState", 10},
                                      {"MapPhysicalMemory", 11},
                                      {"ReadFromPhysicalMemory", 12},
                                      {"ReadFromPhysicalMemoryEx", 13},
                                      {"UnMapPhysicalMemory", 14},
                                      {"WriteToPhysicalMemory", 15},
                                      {"WriteToPhysicalMemoryEx", 16}}),
              "");
}
