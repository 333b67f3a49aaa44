// devsweep run against device entries made in the test, checked afterwards
// through SetupAPI. Entries are made with upper-case IDs only: SetupAPI keeps
// instance IDs in upper case, so letter case is left to the ID table test.
#include "setup_testing.h"

#include <gtest/gtest.h>

#include <windows.h>
#include <setupapi.h>

#include <set>
#include <string>
#include <vector>

namespace {

// The first four classes repeat the program's own table, so a class changed there without a change
// here makes the test fail.
constexpr GUID kOwnClass = {0xA3330EDF, 0x239D, 0x4206, {0x83, 0x3B, 0x1D, 0x58, 0x95, 0x26, 0x13, 0xD5}};
constexpr GUID kModem = {0x4D36E96D, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};
constexpr GUID kPorts = {0x4D36E978, 0xE325, 0x11CE, {0xBF, 0xC1, 0x08, 0x00, 0x2B, 0xE1, 0x03, 0x18}};
constexpr GUID kUsb = {0x36FC9E60, 0xC465, 0x11CF, {0x80, 0x56, 0x44, 0x45, 0x53, 0x54, 0x00, 0x00}};
// Not searched by devsweep: an entry here must survive even with a swept ID.
constexpr GUID kHid = {0x745A17A0, 0x74D3, 0x11D0, {0xB6, 0xFE, 0x00, 0xA0, 0xC9, 0x0F, 0x57, 0xDA}};
constexpr GUID kUnusedClass = {0x0B7F3A4C, 0x5D21, 0x4C8E, {0x9E, 0x12, 0x6F, 0x3A, 0x44, 0x81, 0x2C, 0x05}};

// One entry to make; removed is the outcome expected after the run, not a state that gets updated.
struct Device {
    const GUID* setupClass;
    const char* instanceId;
    bool removed;
};

class DeviceList {
public:
    // DIGCF_PROFILE alone matters here too: the test entries have no hardware behind them, so a
    // list of present devices would leave them out.
    explicit DeviceList(const GUID* setupClass, DWORD flags = DIGCF_PROFILE)
        : set_(SetupDiGetClassDevsA(setupClass, nullptr, nullptr, flags)) {}
    // Takes over the set and destroys it at the end of the scope.
    explicit DeviceList(HDEVINFO set) : set_(set) {}
    ~DeviceList()
    {
        if (set_ != INVALID_HANDLE_VALUE)
            SetupDiDestroyDeviceInfoList(set_);
    }
    DeviceList(const DeviceList&) = delete;
    DeviceList& operator=(const DeviceList&) = delete;
    HDEVINFO get() const { return set_; }

private:
    HDEVINFO set_;
};

// Lists the class afresh on each call, so a call after the run sees what devsweep changed. A list
// that could not be opened gives an empty set, since enumeration then fails at index 0.
std::set<std::string> InstanceIds(const GUID& setupClass)
{
    std::set<std::string> ids;
    DeviceList list(&setupClass);
    for (DWORD index = 0;; ++index) {
        SP_DEVINFO_DATA device{};
        device.cbSize = sizeof device;
        if (!SetupDiEnumDeviceInfo(list.get(), index, &device))
            break;
        char id[256];
        if (SetupDiGetDeviceInstanceIdA(list.get(), &device, id, sizeof id, nullptr))
            ids.insert(id);
    }
    return ids;
}

bool CreateDeviceEntry(const Device& entry)
{
    DeviceList list(SetupDiCreateDeviceInfoList(entry.setupClass, nullptr));
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    // Creating the element only adds it to the set in memory; registering it is what makes the
    // entry outlast the list. With creation flags of 0 the text is taken as the complete instance
    // ID, and no unique suffix is generated.
    return SetupDiCreateDeviceInfoA(list.get(), entry.instanceId, entry.setupClass, "devsweep test device",
                                    nullptr, 0, &device) &&
           SetupDiRegisterDeviceInfo(list.get(), &device, 0, nullptr, nullptr, nullptr);
}

void RemoveDeviceEntry(const char* instanceId)
{
    // A set tied to no class can open an entry of any class by its ID. When devsweep has already
    // removed the entry, opening fails and nothing more happens.
    DeviceList list(SetupDiCreateDeviceInfoList(nullptr, nullptr));
    SP_DEVINFO_DATA device{};
    device.cbSize = sizeof device;
    if (SetupDiOpenDeviceInfoA(list.get(), instanceId, nullptr, 0, &device))
        SetupDiRemoveDevice(list.get(), &device);
}

// Makes the entries, runs devsweep and checks which are left; leaves none.
void SweepAndCheck(const std::vector<Device>& entries)
{
    for (const Device& entry : entries) {
        ASSERT_TRUE(CreateDeviceEntry(entry)) << entry.instanceId << " error " << GetLastError();
        // Proves that the entry is visible before the run, so its absence afterwards can be put
        // down to devsweep.
        ASSERT_EQ(InstanceIds(*entry.setupClass).count(entry.instanceId), 1u) << entry.instanceId;
    }
    // Entries now exist in other classes, so an empty result here shows that InstanceIds really
    // filters by class.
    EXPECT_EQ(InstanceIds(kUnusedClass), std::set<std::string>());

    setuptest::ProgramRun run = setuptest::RunProgram("devsweep.exe", "devsweep.exe");
    EXPECT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0u);

    // EXPECT rather than ASSERT keeps the loop going after a mismatch, so the remaining entries
    // are still checked and cleaned up.
    for (const Device& entry : entries) {
        EXPECT_EQ(InstanceIds(*entry.setupClass).count(entry.instanceId), entry.removed ? 0u : 1u)
            << entry.instanceId << (entry.removed ? " should be gone" : " should be left");
        RemoveDeviceEntry(entry.instanceId);
    }
}

TEST(DevsweepProgram, RemovesMatchingEntriesOfTheFourClassesOnly)
{
    // Each of the four classes has an entry that must go and one that must stay. ZWSWEEP6 goes
    // because PID_00021 still begins with the 21 swept characters; ZWSWEEP8 stays because its 21st
    // character is a backslash instead of the 4. The endings differ because instance IDs are
    // unique across classes, and three entries share one prefix.
    SweepAndCheck({
        {&kOwnClass, "USB\\VID_FF94&PID_1111\\ZWSWEEP1", true},
        {&kModem, "USB\\VID_0694&PID_0002\\ZWSWEEP2", true},
        {&kPorts, "USB\\VID_03EB&PID_6124\\ZWSWEEP3", true},
        {&kUsb, "USB\\VID_0694&PID_0002\\ZWSWEEP4", true},
        {&kUsb, "USB\\VID_FF94&PID_1111\\ZWSWEEP5", true},
        {&kUsb, "USB\\VID_0694&PID_00021\\ZWSWEEP6", true},
        {&kOwnClass, "USB\\VID_FF94&PID_1112\\ZWSWEEP7", false},
        {&kModem, "ROOT\\ZWSWEEPMODEM\\0000", false},
        {&kPorts, "USB\\VID_03EB&PID_612\\ZWSWEEP8", false},
        {&kUsb, "USB\\VID_0694&PID_0003\\ZWSWEEP9", false},
        {&kHid, "USB\\VID_0694&PID_0002\\ZWSWEEP10", false},
    });
}

} // namespace
