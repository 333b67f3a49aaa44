// hbrvxdWrapper.dll in the Windows 9x personality: Wine runs a copy of this
// program under a Windows 98 version setting, loads the VxD stand-in from
// the program's folder and emulates the port instructions.
#include "test_bytes.h"
#include "version_children.h"
#include "vxd_controls.h"
#include "wrapper_api.h"

#include "zwtest.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using testing::ElementsAre;
using vxdstandin::LoggedRequest;

namespace {

constexpr uint32_t kCmosIndex = 0x70, kCmosData = 0x71;

// The VxD stand-in loaded before the module, so that its controls are set
// when the module opens it.
struct Vxd {
    // Members are initialised in the order of declaration, so module must stay above controls,
    // which is built from it. Nothing here frees the module, so it stays loaded until the child
    // ends.
    HMODULE module = LoadLibraryA("hbr95vxd.vxd");
    vxdstandin::Controls controls{module};
    bool Ready() const { return module && controls.Bound(); }
};

// The request's input begins with these u32 values.
bool StartsWith(const LoggedRequest& r, std::initializer_list<uint32_t> words)
{
    Bytes expected = U32s(words);
    // The size is compared first, so a request shorter than the expected words fails without its
    // remaining bytes being looked at.
    return r.inSize >= expected.size() && std::memcmp(r.in, expected.data(), expected.size()) == 0;
}

// A CMOS byte written through the index and data ports and read back.
bool CmosRoundTrip(const WrapperApi& api, uint8_t index, uint8_t value)
{
    // The index is selected again before the read, so the read does not rely on the selection
    // surviving the data write. The chain stops at the first wrong result.
    return api.Outp(kCmosIndex, index) == index && api.Outp(kCmosData, value) == value &&
           api.Outp(kCmosIndex, index) == index && api.Inp(kCmosData) == value;
}

} // namespace

ZW_SCENARIO(win9x_startup)
{
    // GetVersionExA needs the structure's size filled in before the call.
    OSVERSIONINFOA version = {sizeof version};
    // Proves that the version setting took effect; otherwise the scenario would be testing the NT
    // personality.
    ZW_REQUIRE(GetVersionExA(&version) && version.dwPlatformId == VER_PLATFORM_WIN32_WINDOWS);
    Vxd vxd;
    ZW_REQUIRE(vxd.Ready());
    WrapperApi api;
    ZW_REQUIRE(api.Load());
    ZW_REQUIRE(api.DriverLoaded() == 1);
    // Loading the module sends one request, its initialisation. It holds index 0 of the log, so
    // the other scenarios count their own requests from index 1.
    ZW_REQUIRE(vxd.controls.LogCount() == 1);
    LoggedRequest init = vxd.controls.At(0);
    ZW_REQUIRE(init.code == 1 && init.inSize == 2 && init.outSize == 0 && !init.hadOutBuffer);
    ZW_REQUIRE(init.hadReturnedCount);
    ZW_REQUIRE(init.in[0] == 0x0F && init.in[1] == 0x01); // Tab and Esc
    FreeLibrary(api.module);
    return 0;
}

ZW_SCENARIO(win9x_ports)
{
    Vxd vxd;
    WrapperApi api;
    ZW_REQUIRE(vxd.Ready() && api.Load());
    ZW_REQUIRE(CmosRoundTrip(api, 0x30, 0xA5));
    ZW_REQUIRE(CmosRoundTrip(api, 0x30, 0x5A));
    // The port is the low 16 bits of its argument slot.
    ZW_REQUIRE(api.Outp(0xFFFF0000 | kCmosIndex, 0x31) == 0x31);
    ZW_REQUIRE(api.Outp(kCmosData, 0x77) == 0x77);
    ZW_REQUIRE(api.Outp(kCmosIndex, 0x31) == 0x31);
    ZW_REQUIRE(api.Inp(0xABCD0000 | kCmosData) == 0x77);
    // 16- and 32-bit instructions on the same ports: the CMOS answers a byte.
    ZW_REQUIRE(api.Outpw(kCmosIndex, 0x0032) == 0x0032);
    // The register keeps the low byte, 0xC3, so the word read below gives 0x00C3.
    ZW_REQUIRE(api.Outpw(kCmosData, 0x12C3) == 0x12C3);
    ZW_REQUIRE(api.Outpd(kCmosIndex, 0x00000032) == 0x32);
    ZW_REQUIRE(api.Inpw(kCmosData) == 0x00C3);
    ZW_REQUIRE(api.Outpd(kCmosIndex, 0x32) == 0x32);
    // Here too the low byte stays: 0xDEADBE44 leaves 0x44, and the 32-bit read returns it with the
    // upper bytes zero.
    ZW_REQUIRE(api.Outpd(kCmosData, 0xDEADBE44) == 0xDEADBE44);
    ZW_REQUIRE(api.Outp(kCmosIndex, 0x32) == 0x32);
    ZW_REQUIRE(api.Inpd(kCmosData) == 0x44);
    ZW_REQUIRE(vxd.controls.LogCount() == 1); // port I/O never reaches the VxD
    return 0;
}

ZW_SCENARIO(win9x_interrupts)
{
    Vxd vxd;
    WrapperApi api;
    ZW_REQUIRE(vxd.Ready() && api.Load());
    api.DisableInterrupts();
    api.EnableInterrupts();
    ZW_REQUIRE(api.GetInterruptState() == 0x200);
    // Initialisation, disable and enable make three; asking for the interrupt state sends nothing.
    ZW_REQUIRE(vxd.controls.LogCount() == 3);
    for (uint32_t i : {1u, 2u}) {
        // Log index 1 holds code 2 and index 2 holds code 3, hence i + 1.
        LoggedRequest r = vxd.controls.At(i);
        ZW_REQUIRE(r.code == i + 1 && r.inSize == 0 && r.outSize == 0 && !r.hadOutBuffer && r.hadReturnedCount);
    }
    // Both calls return nothing, so the scenario can check just that the refused requests were
    // logged. Their texts are compared by the parent.
    vxd.controls.FailCode(2, 1);
    vxd.controls.FailCode(3, 1);
    api.DisableInterrupts();
    api.EnableInterrupts();
    ZW_REQUIRE(vxd.controls.LogCount() == 5);
    return 0;
}

ZW_SCENARIO(win9x_memory)
{
    Vxd vxd;
    WrapperApi api;
    ZW_REQUIRE(vxd.Ready() && api.Load());
    const uint8_t data[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    ZW_REQUIRE(api.WriteEx(0x1230, data, 8, 4) == 1);
    LoggedRequest w = vxd.controls.At(1);
    ZW_REQUIRE(w.code == 7 && w.inSize == 20 && StartsWith(w, {0x1230, 8, 4}) && std::memcmp(w.in + 12, data, 8) == 0);
    ZW_REQUIRE(w.outSize == 0 && !w.hadOutBuffer);

    uint8_t back[8] = {};
    ZW_REQUIRE(api.ReadEx(0x1230, back, 8, 2) == 1 && std::memcmp(back, data, 8) == 0);
    LoggedRequest r = vxd.controls.At(2);
    ZW_REQUIRE(r.code == 6 && r.inSize == 12 && StartsWith(r, {0x1230, 8, 2}) && r.outSize == 8 && r.hadOutBuffer);
    ZW_REQUIRE(api.Read(0x1231, back, 3) == 1 && std::memcmp(back, data + 1, 3) == 0);
    // The plain read sends unit 1 in its header.
    ZW_REQUIRE(StartsWith(vxd.controls.At(3), {0x1231, 3, 1}));
    ZW_REQUIRE(api.Write(0x1240, data, 5) == 1 && StartsWith(vxd.controls.At(4), {0x1240, 5, 1}));

    // Refused before any request.
    ZW_REQUIRE(api.ReadEx(0, nullptr, 0, 3) == 1);
    ZW_REQUIRE(api.ReadEx(0, back, 6, 4) == 0);
    ZW_REQUIRE(api.WriteEx(0, data, 4, 3) == 0);
    ZW_REQUIRE(api.ReadEx(0, nullptr, 4, 1) == 0);
    // Initialisation plus two writes and two reads make five, so the refused calls above sent
    // nothing.
    ZW_REQUIRE(vxd.controls.LogCount() == 5);

    vxd.controls.FailCode(6, 1);
    vxd.controls.FailCode(7, 1);
    // Run for the failure texts as well as the results: the parent expects one line for the read
    // and one for the write, in this order.
    ZW_REQUIRE(api.ReadEx(0x1230, back, 4, 1) == 0);
    ZW_REQUIRE(api.WriteEx(0x1230, data, 4, 1) == 0);
    return 0;
}

ZW_SCENARIO(win9x_mapping)
{
    Vxd vxd;
    WrapperApi api;
    ZW_REQUIRE(vxd.Ready() && api.Load());
    void* address = nullptr;
    int32_t handle = 0;
    ZW_REQUIRE(api.Map(160 * 4096 + 16, 0, &address, &handle) == 0 && vxd.controls.LogCount() == 1);
    ZW_REQUIRE(api.Map(160 * 4096 + 16, 4096, &address, &handle) == 1 && handle == 1);
    LoggedRequest map = vxd.controls.At(1);
    // The request counts whole pages. 4096 bytes starting 16 bytes into page 160 reach into page
    // 161, so the input is first page 160 and page count 2.
    ZW_REQUIRE(map.code == 8 && map.inSize == 8 && StartsWith(map, {160, 2}) && map.outSize == 4 && map.hadOutBuffer);
    // The VxD answers with the address of the page start, and the wrapper adds the offset of 16
    // within the page.
    ZW_REQUIRE(reinterpret_cast<uintptr_t>(address) == map.answer + 16);

    ZW_REQUIRE(api.Map(0x2000, 4096, &address, &handle) == 1 && handle == 2);
    ZW_REQUIRE(StartsWith(vxd.controls.At(2), {2, 1}));
    // Two bytes at 0x2FFF lie on both sides of a page boundary, so pages 2 and 3 are needed.
    ZW_REQUIRE(api.Map(0x2FFF, 2, &address, &handle) == 1 && handle == 3);
    ZW_REQUIRE(StartsWith(vxd.controls.At(3), {2, 2}));

    ZW_REQUIRE(api.Unmap(1) == 1);
    LoggedRequest unmap = vxd.controls.At(4);
    // Unmapping sends the page start that the VxD answered, without the offset of 16, together
    // with the page count.
    ZW_REQUIRE(unmap.code == 9 && unmap.inSize == 8 && StartsWith(unmap, {map.answer, 2}) && unmap.outSize == 0);
    // A handle already released, 0 and a handle not yet given out are refused by the wrapper
    // itself; the log count stays at 5.
    ZW_REQUIRE(api.Unmap(1) == 0 && api.Unmap(0) == 0 && api.Unmap(4) == 0);
    ZW_REQUIRE(vxd.controls.LogCount() == 5);
    // Handles 2 and 3 are still in use, so the new mapping takes the freed number 1.
    ZW_REQUIRE(api.Map(0x1000, 1, &address, &handle) == 1 && handle == 1);
    return 0;
}

// The VxD opens but refuses its initialisation request.
ZW_SCENARIO(win9x_vxd_refuses_init)
{
    Vxd vxd;
    ZW_REQUIRE(vxd.Ready());
    // The failure must be set before the wrapper loads, because the load sends the initialisation
    // request.
    vxd.controls.FailCode(1, 1);
    WrapperApi api;
    ZW_REQUIRE(api.Load());
    ZW_REQUIRE(api.DriverLoaded() == 0);
    // Port access works without the driver, since the port instructions run in the process itself.
    ZW_REQUIRE(CmosRoundTrip(api, 0x33, 0x3C));
    uint8_t buffer[4];
    void* address = nullptr;
    int32_t handle = 0;
    ZW_REQUIRE(api.Read(0, buffer, 4) == 0 && api.Read(0, buffer, 0) == 0);
    ZW_REQUIRE(api.Map(0x1000, 16, &address, &handle) == 0 && api.Unmap(1) == 0);
    api.DisableInterrupts();
    api.EnableInterrupts();
    // The refused initialisation stays the sole request: the later calls do not try the VxD again.
    ZW_REQUIRE(vxd.controls.LogCount() == 1);
    return 0;
}

// Run from a folder without the VxD.
ZW_SCENARIO(win9x_vxd_missing)
{
    WrapperApi api;
    ZW_REQUIRE(api.Load());
    ZW_REQUIRE(api.DriverLoaded() == 0);
    ZW_REQUIRE(CmosRoundTrip(api, 0x34, 0x99));
    uint8_t buffer[4];
    ZW_REQUIRE(api.ReadEx(0, buffer, 4, 1) == 0);
    // Makes no text without the VxD; the parent expects the load message alone.
    api.DisableInterrupts();
    ZW_REQUIRE(api.GetInterruptState() == 0x200);
    return 0;
}

ZW_SCENARIO(win31_refuses_load)
{
    OSVERSIONINFOA version = {sizeof version};
    ZW_REQUIRE(GetVersionExA(&version) && version.dwPlatformId == VER_PLATFORM_WIN32s);
    ZW_REQUIRE(LoadLibraryA("hbrvxdWrapper.dll") == nullptr);
    return 0;
}

namespace {

// Holds the paths of the child programs, prepared once for the suite. A test asserts that its path
// is not empty before it runs the child.
class Win9xPersonality : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        win98 = versionchild::Prepare(zwtest::ExeDir(), "hbr_win98_child.exe", "win98");
        std::string bare = zwtest::ExeDir() + "\\novxd";
        noVxd = versionchild::Prepare(bare, "hbr_win98_child.exe", "win98");
        // This folder receives the wrapper but not the VxD, which is what the missing-driver
        // scenario needs. FALSE lets the copy replace one left by an earlier run.
        CopyFileA((zwtest::ExeDir() + "\\hbrvxdWrapper.dll").c_str(), (bare + "\\hbrvxdWrapper.dll").c_str(), FALSE);
        win31 = versionchild::Prepare(zwtest::ExeDir(), "hbr_win31_child.exe", "win31");
    }

    struct Outcome {
        int exitCode;
        std::vector<std::string> debugOutput;
    };
    static Outcome Run(const std::string& exe, const char* scenario)
    {
        auto child = versionchild::Run(exe, scenario);
        auto code = child->Wait();
        // A child without an exit code counts as -1, which cannot pass for the expected 0. The
        // text is collected after the wait, when the scenario has finished.
        return {code ? int(*code) : -1, child->DebugOutput()};
    }

    static inline std::string win98, noVxd, win31;
};

} // namespace

TEST_F(Win9xPersonality, ScenariosAndTheirDebuggerTexts)
{
    ASSERT_FALSE(win98.empty());
    struct Case {
        const char* scenario;
        std::vector<std::string> texts;
    } cases[] = {
        {"win9x_startup", {}},
        {"win9x_ports", {}},
        {"win9x_interrupts",
         {"DeviceIoControl returns FALSE in _DisableInterrupts\n", "DeviceIoControl returns FALSE in _EnableInterrupts\n"}},
        {"win9x_memory",
         {"DeviceIoControl returns FALSE in ReadFromPhysicalMemoryEx95\n",
          "DeviceIoControl returns FALSE in WriteToPhysicalMemoryEx95\n"}},
        {"win9x_mapping", {}},
        {"win9x_vxd_refuses_init", {"failed to initialize hbr win95 VxD"}},
    };
    for (const Case& c : cases) {
        Outcome o = Run(win98, c.scenario);
        EXPECT_EQ(o.exitCode, 0) << c.scenario << " (the exit code is the failed line)";
        // The whole list is compared, so an additional or reordered line fails as well; an empty
        // list demands silence.
        EXPECT_EQ(o.debugOutput, c.texts) << c.scenario;
    }
}

TEST_F(Win9xPersonality, VxdMissing)
{
    ASSERT_FALSE(noVxd.empty());
    // The module search also looks in the current folder: start the child in its own.
    char previous[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, previous);
    // The child inherits the current folder. Left in the program's folder, it could find the VxD
    // there and the scenario would lose its meaning. The old folder is restored for the tests that
    // follow.
    SetCurrentDirectoryA((zwtest::ExeDir() + "\\novxd").c_str());
    Outcome o = Run(noVxd, "win9x_vxd_missing");
    SetCurrentDirectoryA(previous);
    EXPECT_EQ(o.exitCode, 0);
    EXPECT_THAT(o.debugOutput, ElementsAre("failed to initialize hbr win95 VxD"));
}

TEST_F(Win9xPersonality, Windows3VersionRefusesTheLoad)
{
    ASSERT_FALSE(win31.empty());
    Outcome o = Run(win31, "win31_refuses_load");
    EXPECT_EQ(o.exitCode, 0);
}
