#include "zwtest.h"

#include <gtest/gtest.h>

TEST(VxiExports, ExactlyTheLibraryExportsUndecorated)
{
    EXPECT_EQ(zwtest::CompareExports(zwtest::ExeDir() + "\\zwVXI.dll",
                                     {{"fInitVXIlibrary"}, {"fCloseVXIlibrary"}, {"fGetVersionZWSB"},
                                      {"fPollHandler"}, {"SetZWRTModule"}}),
              "");
}
