// Error clusters as the exports write them: fPollHandler reports in the
// group its caller names, fCloseVXIlibrary reports the driver's close status.
#include "vxi_client.h"

#include <gtest/gtest.h>

using namespace vxitest;

namespace {

struct PollReport {
    int16_t group;
    bool eventQueued;     // a matching event waits, so the poll succeeds
    const char* source;
    uint8_t status;       // expected cluster afterwards
    int32_t code;
    const char* text;     // expected source text ("-" for the old one)
};

const PollReport kPollReports[] = {
    {0, true, "Poll", 0, 3000, "-"},
    {2, true, "Poll", 0, 3200, "-"},
    {13, true, "Poll", 0, 4300, "-"},
    {0, false, "Poll Zero", 1, -3001, "Poll Zero"},
    {1, false, "x", 1, -3101, "x"},
    {3, false, "WSrd", 1, -3301, "WSrd"},
    {9, false, "PollHandler", 1, -3901, "PollHandler"},
    {12, false, "Sysfail", 1, -4201, "Sysfail"},
    {13, false, "MapUtilBus", 1, -4301, "MapUtilBus"},
    {4, false, "", 1, -3401, ""},
    // (300 + 30) * 100 wraps to -32536 in 16 bits: an error although the poll succeeded.
    {300, true, "Wrapped", 1, -32536, "Wrapped"},
};

} // namespace

ZW_SCENARIO(PollReportsInTheCallersGroup)
{
    Library lib;
    ZW_REQUIRE(lib.Load());
    ZW_REQUIRE(lib.Touch() == 0);
    DriverDouble driver = Driver();
    for (const PollReport& c : kPollReports) {
        uint8_t out[16];
        if (c.eventQueued) {
            lib.Poll(1, 0, 0x330a, out);   // installs the callback
            ZW_REQUIRE(driver.Raise(10, 0x1234) == 1);
        }
        Cluster cluster(0, 77, "old text");
        int32_t r = lib.Poll(1, 0, 0x330a, out, c.group, c.source, &cluster);
        ZW_REQUIRE(r == (c.eventQueued ? 0 : -1));
        std::string text = std::string(c.text) == "-" ? "old text" : c.text;
        if (!cluster.Is(c.status, c.code, text)) {
            std::fprintf(stderr, "group %d: status %d code %d text '%s'\n", c.group, cluster.c.status,
                         cluster.c.code, cluster.Source().c_str());
            return 100 + c.group;
        }
        ZW_REQUIRE(BlockSize(cluster.c.source) == static_cast<int32_t>(text.size()) + 4);
    }
    return 0;
}

namespace {

struct CloseReport {
    int16_t driverStatus;   // what d_CloseVXIlibrary returns
    uint8_t status;
    int32_t code;
};

const CloseReport kCloseReports[] = {
    {0, 0, 3100},
    {5, 0, 3105},
    {-1, 1, -3101},
    {-7, 1, -3107},
    {-32768, 1, -3199},                      // the driver-missing status counts as -99
    {-32766, 0, 29670},                      // not translated outside group 3; wraps to a non-error code
    {-32767, 0, 29669},
    {32000, 1, -30436},                      // wraps to an error
};

} // namespace

ZW_SCENARIO(CloseReportsTheDriversCloseStatus)
{
    Library lib;
    ZW_REQUIRE(lib.Load());
    EngineDouble engine = Engine();
    for (const CloseReport& c : kCloseReports) {
        Cluster init;
        ZW_REQUIRE(lib.init(&init) == 0);
        ZW_REQUIRE(engine.EndProgram() == 2);   // the program's reference goes, the explicit one stays
        ZW_REQUIRE(Driver().IsOpen());
        Driver().ScriptStatus("d_CloseVXIlibrary", c.driverStatus);
        Cluster cluster(0, 0, "before");
        ZW_REQUIRE(lib.close(&cluster) == c.driverStatus);
        bool error = c.code < 0;
        if (!cluster.Is(c.status, c.code, error ? "CloseVXIlibrary" : "before")) {
            std::fprintf(stderr, "status %d: flag %d code %d text '%s'\n", c.driverStatus, cluster.c.status,
                         cluster.c.code, cluster.Source().c_str());
            return 200;
        }
        ZW_REQUIRE(!Driver().IsOpen());
    }
    return 0;
}

VXI_SCENARIO_TESTS(ErrorClusters,
    "PollReportsInTheCallersGroup", "CloseReportsTheDriversCloseStatus");

