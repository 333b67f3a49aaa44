// The bus through the wrappers, with the driver double's simulated bus:
// windows mapped and read and written through, bus errors raised through
// the library's callback, block transfers between program arrays and the
// bus, register and local-register transfers.
#include "vxi_client.h"

#include <gtest/gtest.h>

using namespace vxitest;

namespace {

using WindowSet16Fn = int16_t (*)(const int32_t*, const int16_t*, ErrorCluster*);
using WindowSet32Fn = int16_t (*)(const int32_t*, const int32_t*, ErrorCluster*);
using WindowGetFn = int16_t (*)(const int32_t*, void*, ErrorCluster*);
using WindowFn = int16_t (*)(const int32_t*, ErrorCluster*);
using HandlerFn = int16_t (*)(const int32_t*, ErrorCluster*);
using InFn = int16_t (*)(const int16_t*, const int32_t*, const int16_t*, void*, ErrorCluster*);
using OutFn = int16_t (*)(const int16_t*, const int32_t*, const int16_t*, const int32_t*, ErrorCluster*);
using InRegFn = int16_t (*)(const int16_t*, const int16_t*, void*, ErrorCluster*);
using OutRegFn = int16_t (*)(const int16_t*, const int16_t*, const int16_t*, ErrorCluster*);
using OutLRFn = int16_t (*)(const int16_t*, const int16_t*, const int32_t*, ErrorCluster*);
using ReadModidFn = int16_t (*)(void*, ErrorCluster*);
using SetModidFn = int16_t (*)(const int16_t*, const int16_t*, ErrorCluster*);

constexpr uint16_t kBusErrorKind = 0x1102;
constexpr uint16_t kSignalKind = 0x400c;

// Receives what fMapVXIAddress writes. The fields start at zero, so a mapping that was refused can
// be told by a range that is still zero.
struct Window {
    int32_t id = 0;
    int32_t mapped = 0;   // the memory address of the mapped bus address
    uint32_t first = 0, last = 0;
};

// Asks for a window of 0x10000 bytes. The mapped address stands for the requested bus address, not
// for the start of the window, so offsets from w->mapped count from address.
int16_t Map(const Library& lib, int16_t space, int32_t address, Window* w, ErrorCluster* cluster)
{
    int32_t timeout = 1000, size = 0x10000;
    return lib.Export<MapFn>("fMapVXIAddress")(&space, &address, &timeout, &w->id, &w->mapped, &size, &w->first,
                                               &w->last, cluster);
}

// The cluster starts with a recognisable code and text. If the peek changes it, the result becomes
// 99, which fails a caller's check for 0 as well as one for -1.
int16_t Peek(const Library& lib, int32_t address, int16_t width, uint32_t* value)
{
    Cluster cluster(0, 11, "prior");
    int16_t r = lib.Export<PeekFn>("fVXIpeek")(&address, &width, value, &cluster);
    return cluster.Is(0, 11, "prior") ? r : 99;   // a peek never writes the cluster
}

int16_t Poke(const Library& lib, int32_t address, int16_t width, int32_t value, ErrorCluster* cluster)
{
    return lib.Export<PokeFn>("fVXIpoke")(&address, &width, &value, cluster);
}

} // namespace

ZW_SCENARIO(MapPeekAndPokeThroughAWindow)
{
    Library lib;
    ZW_REQUIRE(lib.Load());
    ZW_REQUIRE(lib.Touch() == 0);
    DriverDouble driver = Driver();

    // The library's own bus-error callback (handler value 3).
    int32_t libraryCallbacks = 3;
    Cluster installed;
    ZW_REQUIRE(lib.Export<HandlerFn>("fSetBusErrorHandler")(&libraryCallbacks, &installed) == 0);
    // The driver must hold a callback for event type 2 before the silent accesses below, or their
    // bus errors would not be queued for the polls that count them.
    ZW_REQUIRE(installed.Is(0, 4200, "") && driver.Handler(2) != 0);

    Window w;
    Cluster mapping;
    ZW_REQUIRE(Map(lib, DriverDouble::kA24, 0x200010, &w, &mapping) == 0);
    ZW_REQUIRE(mapping.Is(0, 3500, ""));
    // The request was for 0x200010, but the reported range is the whole 64 KB around it, 0x200000
    // to 0x20FFFF.
    ZW_REQUIRE(w.id != 0 && w.mapped != 0 && w.first == 0x200000 && w.last == 0x20FFFF);

    // A poke through the window reaches the bus; a peek reads it back.
    Cluster poked;
    // Offset 4 from the mapped address is bus address 0x200010 + 4 = 0x200014, where the driver
    // double is asked for the word next.
    ZW_REQUIRE(Poke(lib, w.mapped + 4, 2, 0xBEEF, &poked) == 0 && poked.Is(0, 3500, ""));
    uint16_t onBus = 0;
    ZW_REQUIRE(driver.BusRead(DriverDouble::kA24, 0x200014, &onBus, 2) && onBus == 0xBEEF);
    uint32_t value = 0;
    ZW_REQUIRE(Peek(lib, w.mapped + 4, 2, &value) == 0 && (value & 0xFFFF) == 0xBEEF);
    const uint8_t device[4] = {0x11, 0x22, 0x33, 0x44};
    ZW_REQUIRE(driver.BusWrite(DriverDouble::kA24, 0x200100, device, 4));
    // 0x200010 + 0xF0 = 0x200100, where the four device bytes were just written. Read with the
    // lowest address as the low byte, 11 22 33 44 gives 0x44332211.
    ZW_REQUIRE(Peek(lib, w.mapped + 0xF0, 4, &value) == 0 && value == 0x44332211);

    // The window's byte order, privilege and context.
    int16_t swapped = DriverDouble::kSwapped, privilege = 5;
    int32_t context = 0x5A5A0001;
    Cluster set;
    ZW_REQUIRE(lib.Export<WindowSet16Fn>("fSetByteOrder")(&w.id, &swapped, &set) == 0);
    ZW_REQUIRE(lib.Export<WindowSet16Fn>("fSetPrivilege")(&w.id, &privilege, &set) == 0);
    // One cluster goes through all three setters and is checked after the last. A success leaves
    // an incoming error status as it was, so status 0 here speaks for the earlier calls too.
    ZW_REQUIRE(lib.Export<WindowSet32Fn>("fSetContext")(&w.id, &context, &set) == 0 && set.Is(0, 3500, ""));
    int16_t order = -1, gotPrivilege = -1;
    int32_t gotContext = 0;
    ZW_REQUIRE(lib.Export<WindowGetFn>("fGetByteOrder")(&w.id, &order, &set) == 0 && order == swapped);
    ZW_REQUIRE(lib.Export<WindowGetFn>("fGetPrivilege")(&w.id, &gotPrivilege, &set) == 0 && gotPrivilege == 5);
    ZW_REQUIRE(lib.Export<WindowGetFn>("fGetContext")(&w.id, &gotContext, &set) == 0 && gotContext == context);
    // The bus still holds the same bytes; only the window's byte order has changed. The long now
    // reads 0x11223344, and the word poked as 0xBEEF reads 0xEFBE below.
    ZW_REQUIRE(Peek(lib, w.mapped + 0xF0, 4, &value) == 0 && value == 0x11223344);
    ZW_REQUIRE(Peek(lib, w.mapped + 4, 2, &value) == 0 && (value & 0xFFFF) == 0xEFBE);

    // A range that does not respond: the library's callback runs on this
    // thread during the access, so the event is queued when the call returns.
    driver.BusSilence(DriverDouble::kA24, 0x208000, 0x2080FF);
    int32_t counter = driver.BusErrorCounter();
    // The mapped address stands for 0x200010, so the silent range starts 0x7FF0 bytes after it.
    int32_t silent = w.mapped + (0x208000 - 0x200010);
    ZW_REQUIRE(Peek(lib, silent, 2, &value) == -1);
    ZW_REQUIRE(driver.BusErrorCounter() == counter + 1);
    Cluster failed;
    // This poke starts at 0x2080FE and its four bytes run to 0x208101, past the silent range's end
    // at 0x2080FF. Touching the range with the first bytes is enough to fail. The code is -3500 -
    // 1.
    ZW_REQUIRE(Poke(lib, silent + 0xFE, 4, 1, &failed) == -1 && failed.Is(1, -3501, "VXIpoke"));
    ZW_REQUIRE(driver.BusErrorCounter() == counter + 2);
    uint8_t out[16];
    // The failed peek and the failed poke queued one event each, so two polls succeed and the
    // third finds nothing.
    ZW_REQUIRE(lib.Poll(1, 0, kBusErrorKind, out) == 0 && lib.Poll(1, 0, kBusErrorKind, out) == 0);
    ZW_REQUIRE(lib.Poll(1, 0, kBusErrorKind, out) == -1);
    ZW_REQUIRE(Peek(lib, silent + 0x100, 2, &value) == 0);   // just past the range

    // Unmapped: the window's memory is no longer the bus.
    Cluster unmapped;
    ZW_REQUIRE(lib.Export<WindowFn>("fUnMapVXIAddress")(&w.id, &unmapped) == 0 && driver.WindowCount() == 0);
    ZW_REQUIRE(Peek(lib, w.mapped + 4, 2, &value) == -1);
    Cluster again;
    // The second unmapping uses an id that is already released. The driver's status is returned as
    // it is, while the cluster's code is that status less 3500.
    ZW_REQUIRE(lib.Export<WindowFn>("fUnMapVXIAddress")(&w.id, &again) == DriverDouble::kInvalid);
    ZW_REQUIRE(again.Is(1, DriverDouble::kInvalid - 3500, "UnMapVXIAddress"));

    // A mapping the driver refuses writes no range.
    Window refused;
    Cluster bad;
    ZW_REQUIRE(Map(lib, 0, 0x1000, &refused, &bad) == DriverDouble::kInvalid);
    ZW_REQUIRE(bad.Is(1, DriverDouble::kInvalid - 3500, "MapVXIAddress") && refused.first == 0);
    return 0;
}

ZW_SCENARIO(BlockTransfersOfEveryWidth)
{
    Library lib;
    ZW_REQUIRE(lib.Load());
    ZW_REQUIRE(lib.Touch() == 0);
    DriverDouble driver = Driver();
    auto move = lib.Export<MoveFn>("fVXImove");
    Arrays arrays;
    const int16_t program = 0, a24 = DriverDouble::kA24;
    const int32_t none = 0;

    // Indexed by element width, so entries 0 and 3 are empty fillers. The lengths differ (3, 4 and
    // 5 elements), and each list has values with the top bit of its width set, which would show a
    // wrong sign extension.
    const std::vector<uint32_t> values[] = {{}, {0x81, 0x02, 0xF3}, {0x8001, 0x0002, 0xFFF3, 4}, {},
                                            {0x80000001, 2, 0xFFFFFFF3, 4, 5}};
    for (int16_t width : {1, 2, 4}) {
        const std::vector<uint32_t>& v = values[width];
        // Indexed by width as well; slots 0 and 3 stay null and are not passed to the move.
        HostHandle s[5] = {}, d[5] = {};
        for (int k : {1, 2, 4}) {
            // Only the array of the tested width holds the real values. The others get a single 9,
            // so a move that picked the wrong source array would put the wrong bytes on the bus.
            s[k] = arrays.Add(k == width ? v : std::vector<uint32_t>{9}, k);
            d[k] = arrays.Add({7, 7}, k);
        }
        // Each width gets its own area, 0x300100, 0x300200 and 0x300400, so a transfer cannot pass
        // by finding bytes that an earlier width left behind.
        int32_t bus = 0x300000 + width * 0x100;
        int32_t n = static_cast<int32_t>(v.size());
        Cluster to;
        ZW_REQUIRE(move(&program, &none, s[1], s[2], s[4], &a24, &bus, d[1], d[2], d[4], &n, &width, &to) == 0);
        ZW_REQUIRE(to.Is(0, 3600, ""));
        std::vector<uint8_t> onBus(n * width);
        ZW_REQUIRE(driver.BusRead(a24, bus, onBus.data(), n * width));
        // The bus must hold the array's bytes in memory order: 3, 8 and 20 bytes for widths 1, 2
        // and 4.
        ZW_REQUIRE(std::memcmp(onBus.data(), ArrayData(s[width]), onBus.size()) == 0);
        for (int k : {1, 2, 4})
            ZW_REQUIRE(ArrayCount(d[k]) == 2);   // a bus destination touches no array

        Cluster back;
        ZW_REQUIRE(move(&a24, &bus, s[1], s[2], s[4], &program, &none, d[1], d[2], d[4], &n, &width, &back) == 0);
        // The destination had two elements, so equality also proves that the move resized it to
        // the number transferred. The arrays of the other widths must keep their two sevens.
        ZW_REQUIRE(ArrayValues(d[width], width) == v);
        for (int k : {1, 2, 4})
            if (k != width)
                ZW_REQUIRE((ArrayValues(d[k], k) == std::vector<uint32_t>{7, 7}));
    }

    // One handle on both sides: a program-to-program move within one array.
    HostHandle same = arrays.Add({1, 2, 3, 4, 5, 6}, 4), other = arrays.Add({}, 1);
    int16_t four = 4;
    int32_t n = 4;
    Cluster within;
    // The array has six elements and four are moved onto themselves. The destination is resized to
    // four, and since it is also the source, the resize must not lose the values being moved.
    ZW_REQUIRE(move(&program, &none, other, other, same, &program, &none, other, other, same, &n, &four, &within) == 0);
    ZW_REQUIRE((ArrayValues(same, 4) == std::vector<uint32_t>{1, 2, 3, 4}));

    // A bus error in a transfer is the driver's status.
    driver.BusSilence(a24, 0x380000, 0x3800FF);
    int32_t bus = 0x37FFF0, count = 9;   // the last element is silent
    int16_t two = 2;
    HostHandle source = arrays.Add({1, 2, 3, 4, 5, 6, 7, 8, 9}, 2);
    Cluster failed;
    // Eight words fill 0x37FFF0 to 0x37FFFF, and the ninth falls on 0x380000, the first silent
    // address. The return value is the driver's plain status; the cluster's code is that status
    // less 3600.
    ZW_REQUIRE(move(&program, &none, other, source, other, &a24, &bus, other, other, other, &count, &two, &failed) ==
               DriverDouble::kBusError);
    ZW_REQUIRE(failed.Is(1, DriverDouble::kBusError - 3600, "VXImove"));
    return 0;
}

ZW_SCENARIO(RegisterAndLocalTransfers)
{
    Library lib;
    ZW_REQUIRE(lib.Load());
    ZW_REQUIRE(lib.Touch() == 0);
    DriverDouble driver = Driver();
    // Logical address 3 puts the controller's own configuration registers at 0xC000 + 3 * 64 =
    // 0xC0C0, which the local-register and signal checks below rely on.
    driver.SetMyLA(3);

    // A device's configuration register, by register and by A16 address.
    int16_t la = 5, reg = 0x10, value = static_cast<int16_t>(0xA55A);
    Cluster written;
    ZW_REQUIRE(lib.Export<OutRegFn>("fVXIoutReg")(&la, &reg, &value, &written) == 0 && written.Is(0, 3600, ""));
    uint16_t read = 0;
    ZW_REQUIRE(lib.Export<InRegFn>("fVXIinReg")(&la, &reg, &read, &written) == 0 && read == 0xA55A);
    int16_t a16 = DriverDouble::kA16, two = 2;
    // Each logical address has 64 bytes from 0xC000 up, so register 0x10 of device 5 lies at
    // 0xC000 + 0x140 + 0x10 = 0xC150.
    int32_t address = 0xC000 + 5 * 64 + 0x10;
    uint32_t wide = 0;
    Cluster in;
    // Unlike fVXIinReg, fVXIin returns the cluster's code, so success is 3600 and not 0. The read
    // is two bytes wide, so only the low half of the result is compared.
    ZW_REQUIRE(lib.Export<InFn>("fVXIin")(&a16, &address, &two, &wide, &in) == 3600 && (wide & 0xFFFF) == 0xA55A);
    int32_t word = 0x1234;
    // Now 0xC152, which is register 0x12 of the same device; the register read below must find the
    // word written here by address.
    address += 2;
    ZW_REQUIRE(lib.Export<OutFn>("fVXIout")(&a16, &address, &two, &word, &in) == 3600);
    uint16_t onBus = 0;
    ZW_REQUIRE(driver.BusRead(a16, address, &onBus, 2) && onBus == 0x1234);
    int16_t reg12 = 0x12;
    ZW_REQUIRE(lib.Export<InRegFn>("fVXIinReg")(&la, &reg12, &read, &written) == 0 && read == 0x1234);

    // A silent register: the status that fVXIin reports as its code.
    driver.BusSilence(a16, 0xC000 + 6 * 64, 0xC000 + 7 * 64 - 1);
    int32_t silent = 0xC000 + 6 * 64;
    Cluster failed;
    ZW_REQUIRE(lib.Export<InFn>("fVXIin")(&a16, &silent, &two, &wide, &failed) == DriverDouble::kBusError - 3600);
    ZW_REQUIRE(failed.Is(1, DriverDouble::kBusError - 3600, "VXIin"));

    // The local controller's own registers are its configuration registers.
    int16_t lr = 0x20, four = 4;
    int32_t local = 0x01020304;
    Cluster lrCluster;
    ZW_REQUIRE(lib.Export<OutLRFn>("fVXIoutLR")(&lr, &four, &local, &lrCluster) == 0 && lrCluster.Is(0, 3700, ""));
    uint32_t localRead = 0;
    ZW_REQUIRE(lib.Export<InRegFn>("fVXIinLR")(&lr, &four, &localRead, &lrCluster) == 0 && localRead == 0x01020304);
    // The value written as local register 0x20 must also be on the bus at 0xC0C0 + 0x20 = 0xC0E0.
    ZW_REQUIRE(driver.BusRead(a16, 0xC000 + 3 * 64 + 0x20, &localRead, 4) && localRead == 0x01020304);
    int16_t myLA = 0;
    ZW_REQUIRE(lib.Export<MyLAFn>("fGetMyLA")(&myLA, &lrCluster) == 0 && myLA == 3);

    // Module identification lines.
    int16_t enable = 1, lines = 0x0150;
    uint16_t modid = 0;
    ZW_REQUIRE(lib.Export<SetModidFn>("fSetMODID")(&enable, &lines, &lrCluster) == 0);
    ZW_REQUIRE(lib.Export<ReadModidFn>("fReadMODID")(&modid, &lrCluster) == 0 && modid == 0x0150);

    // Bus activity: a write to the local signal register raises a signal,
    // which reaches an armed program from the driver's thread.
    EngineDouble engine = Engine();
    uint8_t out[16];
    // Arms occurrence 70 for any signal and finds none yet. It must come before the register
    // write, since the occurrence fires only for a slot that is armed when the signal arrives.
    ZW_REQUIRE(lib.Poll(70, -1, kSignalKind, out) == -1);
    int16_t self = 3, signalRegister = DriverDouble::kSignalRegister, signal = 0x4407;
    ZW_REQUIRE(lib.Export<OutRegFn>("fVXIoutReg")(&self, &signalRegister, &signal, &written) == 0);
    // The signal arrives on another thread, so the test waits for the occurrence before it polls
    // for the event.
    ZW_REQUIRE(engine.WaitOccur(70, 1, 5000));
    // The selector 0x07 is the low byte of the signal 0x4407, and the payload carries the whole
    // value, low byte first.
    ZW_REQUIRE(lib.Poll(71, 0x07, kSignalKind, out) == 0 && (out[0] | out[1] << 8) == 0x4407);
    return 0;
}

VXI_SCENARIO_TESTS(Bus, "MapPeekAndPokeThroughAWindow", "BlockTransfersOfEveryWidth", "RegisterAndLocalTransfers");
