// Handler selection and queries through the wrappers with the driver
// double: the value 3 installs this library's callback (whose events then
// reach fPollHandler), any other value goes to the driver unchanged, and
// each query writes what the driver holds and reports in its own way.
// Also device information and shared memory end to end.
#include "vxi_client.h"

#include <gtest/gtest.h>

using namespace vxitest;

namespace {

using SetFn = int16_t (*)(const int32_t*, ErrorCluster*);
using SetSelectedFn = int16_t (*)(const void*, const int32_t*, ErrorCluster*);
using GetFn = int16_t (*)(int32_t*, ErrorCluster*);
using GetSelectedFn = int16_t (*)(const int16_t*, int32_t*, ErrorCluster*);

struct HandlerCase {
    const char* set;
    const char* get;
    int type;            // the driver's event type
    int group;
    const char* getSource;
    bool reportsAlways;  // the query reports also when a handler is installed
    bool selected;       // set and get take a selector first
};

const HandlerCase kHandlers[] = {
    {"fSetWSSwrtHandler", "fGetWSSwrtHandler", 9, 4, "GetWSSwrtHandler", false, false},
    {"fSetWSSrdHandler", "fGetWSSrdHandler", 8, 4, "GetWssrdHandler", false, false},
    {"fSetWSScmdHandler", "fGetWSScmdHandler", 7, 4, "GetWSScmdHandler", false, false},
    {"fSetWSSLcmdHandler", "fGetWSSLcmdHandler", 10, 4, "GetWSSLcmdHandler", false, false},
    {"fSetWSSEcmdHandler", "fGetWSSEcmdHandler", 11, 4, "GetWSSEcmdHandler", false, false},
    {"fSetSignalHandler", "fGetSignalHandler", 12, 9, "GetSignalHandler", false, true},
    {"fSetVXIintHandler", "fGetVXIintHandler", 13, 10, "GetVXIintHandler", true, true},
    {"fSetTrigHandler", "fGetTrigHandler", 6, 11, "GetTrigHandler", true, true},
    {"fSetACfailHandler", "fGetACfailHandler", 1, 12, "GetACfailHandler", true, false},
    {"fSetBusErrorHandler", "fGetBusErrorHandler", 2, 12, "GetBusErrorHandler", true, false},
    {"fSetSoftResetHandler", "fGetSoftResetHandler", 5, 12, "GetSoftResetHandler", true, false},
    {"fSetSysfailHandler", "fGetSysfailHandler", 3, 12, "GetSysfailHandler", true, false},
    {"fSetSysresetHandler", "fGetSysresetHandler", 4, 12, "GetSysresetHandler", true, false},
};

int16_t Set(const Library& lib, const HandlerCase& h, int32_t value, ErrorCluster* cluster)
{
    int16_t selector = -1;
    if (h.selected)
        return lib.Export<SetSelectedFn>(h.set)(&selector, &value, cluster);
    return lib.Export<SetFn>(h.set)(&value, cluster);
}

int16_t Get(const Library& lib, const HandlerCase& h, int32_t* out, ErrorCluster* cluster)
{
    int16_t selector = 1;
    if (h.selected)
        return lib.Export<GetSelectedFn>(h.get)(&selector, out, cluster);
    return lib.Export<GetFn>(h.get)(out, cluster);
}

#define HANDLER_REQUIRE(cond)                                                            \
    do {                                                                                 \
        if (!(cond)) {                                                                   \
            std::fprintf(stderr, "%s: %s:%d: failed: %s\n", h.set, __FILE__, __LINE__, #cond); \
            return __LINE__;                                                             \
        }                                                                                \
    } while (0)

int CheckHandler(const Library& lib, const DriverDouble& driver, const HandlerCase& h)
{
    int32_t base = GroupBase(h.group);
    // None installed: 0 is written and -1 reported under the query's text.
    int32_t out = 12345;
    Cluster none(0, 11, "prior");
    HANDLER_REQUIRE(Get(lib, h, &out, &none) == -1 && out == 0);
    HANDLER_REQUIRE(none.Is(1, -1 - base, h.getSource));

    // A program's own handler value goes to the driver unchanged, and the
    // query writes it back; the value 3 is compared as a whole int32.
    const int32_t own = 0x00010003;
    Cluster set(0, 11, "prior");
    HANDLER_REQUIRE(Set(lib, h, own, &set) == 0 && set.Is(0, base, "prior"));
    HANDLER_REQUIRE(driver.Handler(h.type) == static_cast<uint32_t>(own));
    Cluster got(0, 11, "prior");
    HANDLER_REQUIRE(Get(lib, h, &out, &got) == 0 && out == own);
    HANDLER_REQUIRE(got.Is(0, h.reportsAlways ? base : 11, "prior"));

    // The value 3: this library's callback, whose events reach the poll.
    Cluster library;
    HANDLER_REQUIRE(Set(lib, h, 3, &library) == 0);
    uint32_t callback = driver.Handler(h.type);
    HANDLER_REQUIRE(callback != 0 && callback != 3 && callback != static_cast<uint32_t>(own));
    HANDLER_REQUIRE(Get(lib, h, &out, &got) == 0 && out == static_cast<int32_t>(callback));

    // A refused installation is the driver's status under the set's text.
    driver.ScriptStatus(h.set + 1, -4);
    Cluster refused;
    HANDLER_REQUIRE(Set(lib, h, own, &refused) == -4 && refused.Is(1, -4 - base, h.set + 1));
    return 0;
}

} // namespace

ZW_SCENARIO(HandlersInstalledAndQueried)
{
    Library lib;
    ZW_REQUIRE(lib.Load());
    ZW_REQUIRE(lib.Touch() == 0);
    DriverDouble driver = Driver();
    for (const HandlerCase& h : kHandlers)
        if (int failed = CheckHandler(lib, driver, h))
            return failed;

    // Events of the installed callbacks reach the program.
    EngineDouble engine = Engine();
    uint8_t out[16];
    ZW_REQUIRE(driver.Raise(3, 0xFFF0) == 1);   // Sysfail, to the library's callback
    ZW_REQUIRE(lib.Poll(1, 0, 0x1203, out) == 0 && (out[0] | out[1] << 8) == 0xFFF0);

    // The value 3 leaves no occurrence armed: the signal selector -1 clears
    // every signal slot, and an event afterwards fires nothing.
    ZW_REQUIRE(lib.Poll(90, -1, 0x400c, out) == -1);   // arms all 256 slots
    int16_t all = -1;
    int32_t three = 3;
    Cluster cleared;
    ZW_REQUIRE(lib.Export<SetSelectedFn>("fSetSignalHandler")(&all, &three, &cleared) == 0);
    ZW_REQUIRE(driver.LastArgs("SetSignalHandler")[0] == 0xFFFF);
    ZW_REQUIRE(driver.Raise(12, 0x0042) == 1 && engine.OccurCount(90) == 0);
    ZW_REQUIRE(lib.Poll(91, 0x42, 0x400c, out) == 0);

    // A VXI interrupt mask of 0xFFFF with the value 3 is the selector 65535:
    // every level's slot is cleared as well.
    ZW_REQUIRE(lib.Poll(92, 0x7F, 0x500d, out) == -1);
    uint16_t mask = 0xFFFF;
    ZW_REQUIRE(lib.Export<SetSelectedFn>("fSetVXIintHandler")(&mask, &three, &cleared) == 0);
    ZW_REQUIRE(driver.LastArgs("SetVXIintHandler")[0] == 0xFFFF);
    ZW_REQUIRE(driver.Raise(13, 0, 5, 1) == 1 && engine.OccurCount(92) == 0);
    return 0;
}

namespace {

using DevShortFn = int16_t (*)(const int16_t*, const int16_t*, const int16_t*, ErrorCluster*);
using DevLongFn = int16_t (*)(const int16_t*, const int16_t*, const int32_t*, ErrorCluster*);
using DevStrFn = int16_t (*)(const int16_t*, const int16_t*, HostStringHandle, ErrorCluster*);
using DevGetFn = int16_t (*)(const int16_t*, const int16_t*, void*, ErrorCluster*);
using FindFn = int16_t (*)(HostStringHandle, const int16_t*, const int16_t*, const int16_t*, const int16_t*,
                           const int16_t*, const int16_t*, int16_t*, ErrorCluster*);

int16_t Find(const Library& lib, const std::string& name, int16_t manufacturer, int16_t model, int16_t* la)
{
    HostStringHandle text = NewString(name);
    int16_t any = -1;
    Cluster cluster;
    int16_t r = lib.Export<FindFn>("fFindDevLA")(text, &manufacturer, &model, &any, &any, &any, &any, la, &cluster);
    DSDisposeHandle(reinterpret_cast<HostHandle>(text));
    return r;
}

} // namespace

ZW_SCENARIO(DeviceInformationByNameAndField)
{
    Library lib;
    ZW_REQUIRE(lib.Load());
    ZW_REQUIRE(lib.Touch() == 0);
    const int16_t name = DriverDouble::kFieldName, manufacturer = DriverDouble::kFieldManufacturer;
    const int16_t model = DriverDouble::kFieldModel;
    struct Device { int16_t la; const char* name; int16_t manufacturer, model; };
    for (Device d : {Device{4, "DMM-1", 0xFFA, 0x101}, Device{9, "DMM-2", 0xFFA, 0x102}, Device{12, "SCOPE", 0xF00, 0x101}}) {
        Cluster cluster;
        HostStringHandle text = NewString(d.name);
        ZW_REQUIRE(lib.Export<CreateFn>("fCreateDevInfo")(&d.la, &cluster) == 0);
        ZW_REQUIRE(lib.Export<DevStrFn>("fSetDevInfoStr")(&d.la, &name, text, &cluster) == 3200);
        ZW_REQUIRE(lib.Export<DevShortFn>("fSetDevInfoShort")(&d.la, &manufacturer, &d.manufacturer, &cluster) == 3200);
        ZW_REQUIRE(lib.Export<DevShortFn>("fSetDevInfoShort")(&d.la, &model, &d.model, &cluster) == 3200);
        DSDisposeHandle(reinterpret_cast<HostHandle>(text));
    }
    int16_t la = 0;
    ZW_REQUIRE(Find(lib, "DMM-2", -1, -1, &la) == 0 && la == 9);
    ZW_REQUIRE(Find(lib, "DMM*", -1, 0x102, &la) == 0 && la == 9);
    ZW_REQUIRE(Find(lib, "", 0xF00, -1, &la) == 0 && la == 12);
    ZW_REQUIRE(Find(lib, "?MM-1", -1, -1, &la) == 0 && la == 4);
    ZW_REQUIRE(Find(lib, "DMM*", 0xF00, -1, &la) == DriverDouble::kNoDevice && la == -1);

    // A long field: a long value, and a text in cut to the 15 characters that fit.
    int16_t four = 4, serial = 20;
    int32_t value = -123456789, read = 0;
    Cluster cluster;
    ZW_REQUIRE(lib.Export<DevLongFn>("fSetDevInfoLong")(&four, &serial, &value, &cluster) == 3200);
    ZW_REQUIRE(lib.Export<DevGetFn>("fGetDevInfoLong")(&four, &serial, &read, &cluster) == 3200 && read == value);
    int16_t shortRead = 0;
    ZW_REQUIRE(lib.Export<DevGetFn>("fGetDevInfoShort")(&four, &manufacturer, &shortRead, &cluster) == 3200);
    ZW_REQUIRE(shortRead == 0xFFA);
    HostStringHandle longName = NewString("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    ZW_REQUIRE(lib.Export<DevStrFn>("fSetDevInfoStr")(&four, &name, longName, &cluster) == 3200);
    HostStringHandle out = NewString("old");
    ZW_REQUIRE(lib.Export<DevStrFn>("fGetDevInfoStr")(&four, &name, out, &cluster) == 0);
    ZW_REQUIRE(Text(out) == "ABCDEFGHIJKLMNO" && BlockSize(out) == 19);
    ZW_REQUIRE(Find(lib, "ABCDEFGHIJKLMNOPQRST", -1, -1, &la) == 0 && la == 4);   // cut alike

    // A full 32-byte field comes without a terminator: the text out ends
    // with the field, not in whatever followed it.
    DriverDouble driver = Driver();
    int16_t label = 7;
    ZW_REQUIRE(driver.SetDeviceText(4, label, std::string(32, 'x') + "and what lies behind it"));
    ZW_REQUIRE(lib.Export<DevStrFn>("fGetDevInfoStr")(&four, &label, out, &cluster) == 0);
    ZW_REQUIRE(Text(out) == std::string(32, 'x'));

    // A negative count counts as an empty text.
    HostStringHandle negative = NewString("ignored");
    (*negative)->cnt = -5;
    ZW_REQUIRE(lib.Export<DevStrFn>("fSetDevInfoStr")(&four, &name, negative, &cluster) == 3200);
    ZW_REQUIRE(lib.Export<DevStrFn>("fGetDevInfoStr")(&four, &name, out, &cluster) == 0 && Text(out).empty());
    DSDisposeHandle(reinterpret_cast<HostHandle>(negative));

    // A text out that the engine cannot resize is refused, the handle as it was.
    ZW_REQUIRE(lib.Export<DevStrFn>("fGetDevInfoStr")(&four, &label, out, &cluster) == 0);
    Engine().FailCall("DSSetHandleSize", 1);
    Cluster noRoom;
    ZW_REQUIRE(lib.Export<DevStrFn>("fGetDevInfoStr")(&four, &name, out, &noRoom) == -1);
    ZW_REQUIRE(noRoom.Is(1, -3201, "GetDevInfoStr"));
    ZW_REQUIRE(Text(out) == std::string(32, 'x') && BlockSize(out) == 36);

    // An unknown field leaves the text out as it was.
    int16_t unknown = 30;
    Cluster failed;
    ZW_REQUIRE(lib.Export<DevStrFn>("fGetDevInfoStr")(&four, &unknown, out, &failed) == DriverDouble::kInvalid);
    ZW_REQUIRE(failed.Is(1, DriverDouble::kInvalid - 3200, "GetDevInfoStr") && Text(out) == std::string(32, 'x'));
    for (HostStringHandle h : {longName, out})
        DSDisposeHandle(reinterpret_cast<HostHandle>(h));
    return 0;
}

namespace {

using AllocFn = int16_t (*)(const int32_t*, uint32_t*, uint32_t*, ErrorCluster*);
using FreeFn = int16_t (*)(const int32_t*, ErrorCluster*);

} // namespace

ZW_SCENARIO(SharedMemoryAllocCopyAndFree)
{
    Library lib;
    ZW_REQUIRE(lib.Load());
    ZW_REQUIRE(lib.Touch() == 0);
    DriverDouble driver = Driver();
    Arrays arrays;
    int32_t size = 64;
    uint32_t bus = 0, memory = 0;
    Cluster cluster;
    ZW_REQUIRE(lib.Export<AllocFn>("fVXImemAlloc")(&size, &bus, &memory, &cluster) == 0 && cluster.Is(0, 3800, ""));
    ZW_REQUIRE(bus != 0 && memory != 0 && driver.SharedBlocks() == 1);
    auto copy = lib.Export<MemCopyFn>("fVXImemCopy");
    HostHandle none = arrays.Add({}, 1);

    // Bytes in and out again (the driver counts in bytes).
    HostHandle in = arrays.Add({1, 2, 3, 250, 251, 252, 253, 254}, 1), out = arrays.Add({}, 1);
    int16_t one = 1, toShared = 1, fromShared = 0;
    int32_t at = static_cast<int32_t>(memory), n = 8;
    ZW_REQUIRE(copy(&one, &toShared, &at, in, none, none, &n, none, none, &cluster, none) == 0);
    ZW_REQUIRE(copy(&one, &fromShared, &at, none, none, none, &n, out, none, &cluster, none) == 0);
    ZW_REQUIRE(ArrayValues(out, 1) == ArrayValues(in, 1));

    // Width 2: the count passes as given, so the driver copies that many bytes.
    HostHandle words = arrays.Add({0x1111, 0x2222, 0x3333, 0x4444}, 2), back = arrays.Add({}, 2);
    int16_t two = 2;
    int32_t four = 4;
    at += 16;
    ZW_REQUIRE(copy(&two, &toShared, &at, none, words, none, &four, none, none, &cluster, none) == 0);
    ZW_REQUIRE(copy(&two, &fromShared, &at, none, none, none, &four, none, none, &cluster, back) == 0);
    ZW_REQUIRE(ArrayCount(back) == 4 && std::memcmp(ArrayData(back), ArrayData(words), 4) == 0);

    // A copy past the block is the driver's error; a short source is refused.
    int32_t beyond = 100;
    Cluster past, shortSource;
    ZW_REQUIRE(copy(&one, &fromShared, &at, none, none, none, &beyond, out, none, &past, none) == DriverDouble::kInvalid);
    ZW_REQUIRE(past.Is(1, DriverDouble::kInvalid - 3800, "VXImemCopy"));
    ZW_REQUIRE(copy(&one, &toShared, &at, in, none, none, &beyond, none, none, &shortSource, none) == -1);

    Cluster freed;
    int32_t block = static_cast<int32_t>(memory);
    ZW_REQUIRE(lib.Export<FreeFn>("fVXImemFree")(&block, &freed) == 0 && freed.Is(0, 3800, ""));
    ZW_REQUIRE(driver.SharedBlocks() == 0);
    ZW_REQUIRE(lib.Export<FreeFn>("fVXImemFree")(&block, &freed) == DriverDouble::kInvalid);
    return 0;
}

VXI_SCENARIO_TESTS(Handlers, "HandlersInstalledAndQueried", "DeviceInformationByNameAndField",
                   "SharedMemoryAllocCopyAndFree");
