/*
 * Checks the ID matching on its own with a table of IDs and expected answers, so neither SetupAPI
 * nor real device entries are needed.
 */
#include "usb_ids.h"

#include <gtest/gtest.h>

namespace {

TEST(DevsweepIds, MatchesOnlyTheThreePrefixesByteForByte)
{
    // The match is anchored at the first character and open at the end: a leading space shifts the
    // whole text and fails, while anything may follow the 21st character. PID_000 followed by a
    // backslash fails on exactly that last character.
    const std::pair<const char*, bool> cases[] = {
        {"USB\\VID_FF94&PID_1111\\5&1A2B3C&0&1", true},
        {"USB\\VID_0694&PID_0002\\0016530A2B", true},
        {"USB\\VID_03EB&PID_6124\\6&2F0E&0&2", true},
        {"USB\\VID_0694&PID_0002", true},          // exactly the prefix
        {"USB\\VID_0694&PID_00021\\X", true},      // begins with it
        {"USB\\VID_0694&PID_0002&MI_00\\7&1", true},
        {"USB\\VID_0694&PID_000", false},          // shorter than 21 characters
        {"USB\\VID_0694&PID_000\\X", false},
        {"usb\\vid_0694&pid_0002\\X", false},      // letter case differs
        {"USB\\VID_03eb&PID_6124\\X", false},
        {"USB\\Vid_FF94&Pid_1111\\X", false},
        {"USB\\VID_FF94&PID_1112\\X", false},
        {"USB\\VID_0694&PID_0003\\X", false},
        {"HID\\VID_0694&PID_0002\\X", false},
        {"USB/VID_0694&PID_0002/X", false},
        {" USB\\VID_0694&PID_0002\\X", false},
        {"ROOT\\PORTS\\0000", false},
        {"", false},
    };
    for (auto [id, expected] : cases)
        EXPECT_EQ(devsweep::IsSweptUsbInstanceId(id), expected) << id;
}

} // namespace
