// The simulated bus of the driver double: the A16, A24 and A32 address
// spaces backed by real memory, windows mapped into them with their own
// byte order, privilege and context, ranges that do not respond, and the
// entries that read and write the bus. An access that meets a silent range
// calls the installed bus-error handler on the caller's thread. A 16-bit
// write to the local controller's signal register raises a signal.
#include "driver_state.h"
#include "events.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace qxdbl {
namespace {

enum Space : int { kProgram = 0, kA16 = 1, kA24 = 2, kA32 = 3 };

constexpr uint32_t kA16Bytes = 0x10000;
constexpr uint32_t kPageBytes = 0x100000;            // A24 and A32 pages
constexpr uint32_t kConfigBase = 0xC000;             // A16 configuration registers
constexpr uint32_t kConfigBytes = 64;                // per logical address
constexpr uint32_t kSignalRegister = 8;
constexpr int16_t kSwapped = 0;                      // byte order: bytes reversed
constexpr int16_t kAsStored = 1;

struct Range {
    int space;
    uint32_t first, last;
};

struct Window {
    int32_t id;
    int space;
    uint32_t base, size;
    uint8_t* memory;     // the bytes at base
    int16_t byteOrder = kAsStored;
    int16_t privilege = 0;
    uint32_t context = 0;
};

struct Bus {
    std::map<uint64_t, std::unique_ptr<uint8_t[]>> pages;   // by space and page base
    std::vector<Range> silent;
    std::vector<Window> windows;
    int32_t nextWindow = 1;
    uint32_t windowSize = 0x10000;
    int16_t myLA = 0;
    uint16_t modid = 0;
};

std::mutex g_lock;
Bus g_bus;

uint64_t SpaceEnd(int space)
{
    switch (space) {
    case kA16: return kA16Bytes;
    case kA24: return 0x1000000;
    case kA32: return 0x100000000;
    default: return 0;
    }
}

uint32_t PageBytes(int space)
{
    return space == kA16 ? kA16Bytes : kPageBytes;
}

uint8_t* Page(Bus& bus, int space, uint32_t address)
{
    uint32_t base = address & ~(PageBytes(space) - 1);
    auto& page = bus.pages[(uint64_t{static_cast<uint32_t>(space)} << 32) | base];
    if (!page)
        page = std::make_unique<uint8_t[]>(PageBytes(space));   // zeroed
    return page.get();
}

// Whom the bus answers: the driver meets silent ranges, a device does not.
enum class By { Driver, Device };

bool Responds(const Bus& bus, int space, uint32_t address, uint64_t bytes, By by)
{
    uint64_t end = uint64_t{address} + bytes;
    if (end > SpaceEnd(space))
        return false;
    return by == By::Device || std::none_of(bus.silent.begin(), bus.silent.end(), [&](const Range& r) {
        return r.space == space && address <= r.last && end > r.first;
    });
}

// Calls fn(memory, offset into the access, bytes) for each page the access touches.
template <typename Fn>
bool Access(Bus& bus, int space, uint32_t address, uint64_t bytes, By by, Fn fn)
{
    if (!Responds(bus, space, address, bytes, by))
        return false;
    uint64_t done = 0;
    while (done < bytes) {
        uint32_t at = static_cast<uint32_t>(address + done);
        uint32_t inPage = at & (PageBytes(space) - 1);
        uint64_t n = std::min<uint64_t>(bytes - done, PageBytes(space) - inPage);
        fn(Page(bus, space, at) + inPage, done, static_cast<size_t>(n));
        done += n;
    }
    return true;
}

bool Read(Bus& bus, int space, uint32_t address, void* out, uint64_t bytes, By by = By::Driver)
{
    return Access(bus, space, address, bytes, by, [&](uint8_t* memory, uint64_t done, size_t n) {
        std::memmove(static_cast<uint8_t*>(out) + done, memory, n);
    });
}

bool Write(Bus& bus, int space, uint32_t address, const void* in, uint64_t bytes, By by = By::Driver)
{
    return Access(bus, space, address, bytes, by, [&](uint8_t* memory, uint64_t done, size_t n) {
        std::memmove(memory, static_cast<const uint8_t*>(in) + done, n);
    });
}

uint32_t ConfigAddress(int16_t la, uint32_t reg)
{
    return kConfigBase + static_cast<uint16_t>(la) * kConfigBytes + reg;
}

// A write that bus activity answers: the local signal register raises a signal.
void Written(const Bus& bus, int space, uint32_t address, uint32_t width, uint32_t value)
{
    if (space == kA16 && width == 2 && address == ConfigAddress(bus.myLA, kSignalRegister))
        RaiseLater(kSignalEvent, value & 0xFFFF);
}

Window* WindowById(Bus& bus, uint32_t id)
{
    auto it = std::find_if(bus.windows.begin(), bus.windows.end(), [&](const Window& w) {
        return w.id == static_cast<int32_t>(id);
    });
    return it == bus.windows.end() ? nullptr : &*it;
}

// The window whose memory holds the access, and the access's bus address.
Window* WindowOfPointer(Bus& bus, uint32_t pointer, uint32_t bytes, uint32_t* address)
{
    for (Window& w : bus.windows) {
        uint32_t start = Word(w.memory);
        if (pointer >= start && uint64_t{pointer} + bytes <= uint64_t{start} + w.size) {
            *address = w.base + (pointer - start);
            return &w;
        }
    }
    return nullptr;
}

bool ValidWidth(uint32_t width)
{
    return width == 1 || width == 2 || width == 4;
}

uint32_t Swapped(uint32_t value, uint32_t width)
{
    if (width == 2)
        return static_cast<uint16_t>((value >> 8) | (value << 8));
    if (width == 4)
        return (value >> 24) | ((value >> 8) & 0xFF00) | ((value << 8) & 0xFF0000) | (value << 24);
    return value;
}

// The bus did not respond: the bus-error handler runs on this thread.
uint32_t BusErrorOf(int16_t scripted)
{
    const uint32_t none[3] = {};
    Deliver(kBusErrorEvent, none);
    return StatusWord(Answered(scripted, kBusError));
}

int SpaceOf(uint32_t parameterWord)
{
    return static_cast<int>(parameterWord & 3);
}

// One access through a window's memory, in the window's byte order.
bool WindowRead(uint32_t pointer, uint32_t width, uint32_t* value)
{
    std::lock_guard guard(g_lock);
    uint32_t address;
    Window* w = WindowOfPointer(g_bus, pointer, width, &address);
    if (!w || !Read(g_bus, w->space, address, value, width))
        return false;
    if (w->byteOrder == kSwapped)
        *value = Swapped(*value, width);
    return true;
}

bool WindowWrite(uint32_t pointer, uint32_t width, uint32_t value)
{
    std::lock_guard guard(g_lock);
    uint32_t address;
    Window* w = WindowOfPointer(g_bus, pointer, width, &address);
    uint32_t stored = w && w->byteOrder == kSwapped ? Swapped(value, width) : value;
    if (!w || !Write(g_bus, w->space, address, &stored, width))
        return false;
    Written(g_bus, w->space, address, width, value);
    return true;
}

bool BusRead(int space, uint32_t address, void* out, uint64_t bytes)
{
    std::lock_guard guard(g_lock);
    return Read(g_bus, space, address, out, bytes);
}

// One write of the width (1, 2 or 4 bytes).
bool BusWrite(int space, uint32_t address, const void* in, uint32_t width)
{
    std::lock_guard guard(g_lock);
    if (!Write(g_bus, space, address, in, width))
        return false;
    uint32_t value = 0;
    std::memcpy(&value, in, width);
    Written(g_bus, space, address, width, value);
    return true;
}

template <typename Fn>
uint32_t OnWindow(uint32_t id, int16_t scripted, Fn fn)
{
    std::lock_guard guard(g_lock);
    Window* w = WindowById(g_bus, id);
    if (!w)
        return StatusWord(Answered(scripted, kInvalid));
    fn(*w);
    return StatusWord(scripted);
}

} // namespace

void ResetBus()
{
    std::lock_guard guard(g_lock);
    g_bus = Bus{};
}

} // namespace qxdbl

using namespace qxdbl;

// The window size of the next mappings, a power of two up to a page.
QXDBL_BEHAVIOUR(MapVXIAddressSize)
{
    std::lock_guard guard(g_lock);
    uint32_t size = 0x1000;
    while (size < call.args[0] && size < kPageBytes)
        size <<= 1;
    g_bus.windowSize = size;
    return StatusWord(status);
}

// (access parameters, address, time-out, window*, status*) -> the address
// in memory of the bus address; the status goes through the last word.
QXDBL_BEHAVIOUR(MapVXIAddress)
{
    auto* window = Pointer<int32_t>(call.args[3]);
    auto* statusOut = Pointer<int16_t>(call.args[4]);
    int space = SpaceOf(call.args[0]);
    uint32_t address = call.args[1];
    std::lock_guard guard(g_lock);
    if (status != 0 || space == kProgram || address >= SpaceEnd(space)) {
        *statusOut = Answered(status, kInvalid);
        return 0;
    }
    uint32_t size = std::min(g_bus.windowSize, PageBytes(space));
    uint32_t base = address & ~(size - 1);
    uint8_t* memory = Page(g_bus, space, base) + (base & (PageBytes(space) - 1));
    Window w{g_bus.nextWindow++, space, base, size, memory};
    g_bus.windows.push_back(w);
    *window = w.id;
    *statusOut = 0;
    return Word(memory + (address - base));
}

QXDBL_BEHAVIOUR(UnMapVXIAddress)
{
    std::lock_guard guard(g_lock);
    Window* w = WindowById(g_bus, call.args[0]);
    if (!w)
        return StatusWord(Answered(status, kInvalid));
    g_bus.windows.erase(g_bus.windows.begin() + (w - g_bus.windows.data()));
    return StatusWord(status);
}

// (window, first*, last*): the window's bus addresses.
QXDBL_BEHAVIOUR(GetWindowRange)
{
    return OnWindow(call.args[0], status, [&](const Window& w) {
        *Pointer<uint32_t>(call.args[1]) = w.base;
        *Pointer<uint32_t>(call.args[2]) = w.base + w.size - 1;
    });
}

QXDBL_BEHAVIOUR(SetByteOrder)
{
    return OnWindow(call.args[0], status, [&](Window& w) { w.byteOrder = Int16Of(call.args[1]); });
}

QXDBL_BEHAVIOUR(GetByteOrder)
{
    return OnWindow(call.args[0], status, [&](const Window& w) { *Pointer<int16_t>(call.args[1]) = w.byteOrder; });
}

QXDBL_BEHAVIOUR(SetPrivilege)
{
    return OnWindow(call.args[0], status, [&](Window& w) { w.privilege = Int16Of(call.args[1]); });
}

QXDBL_BEHAVIOUR(GetPrivilege)
{
    return OnWindow(call.args[0], status, [&](const Window& w) { *Pointer<int16_t>(call.args[1]) = w.privilege; });
}

QXDBL_BEHAVIOUR(SetContext)
{
    return OnWindow(call.args[0], status, [&](Window& w) { w.context = call.args[1]; });
}

QXDBL_BEHAVIOUR(GetContext)
{
    return OnWindow(call.args[0], status, [&](const Window& w) { *Pointer<uint32_t>(call.args[1]) = w.context; });
}

// One access of the width in the width word (1, 2 or 4 bytes): a read by
// read(width, value*) into the caller's output, or a write by write(width).
template <typename Read>
uint32_t ReadInto(uint32_t widthWord, uint32_t outWord, int16_t status, Read read)
{
    uint32_t width = widthWord & 0xFFFF;
    uint32_t value = 0;
    if (!ValidWidth(width))
        return StatusWord(Answered(status, kInvalid));
    if (!read(width, &value))
        return BusErrorOf(status);
    std::memcpy(Pointer<void>(outWord), &value, width);
    return StatusWord(status);
}

template <typename Write>
uint32_t WriteOf(uint32_t widthWord, int16_t status, Write write)
{
    uint32_t width = widthWord & 0xFFFF;
    if (!ValidWidth(width))
        return StatusWord(Answered(status, kInvalid));
    return write(width) ? StatusWord(status) : BusErrorOf(status);
}

// (address in a window, width, value*): one read in the window's byte order.
QXDBL_BEHAVIOUR(VXIpeek)
{
    return ReadInto(call.args[1], call.args[2], status,
                    [&](uint32_t width, uint32_t* value) { return WindowRead(call.args[0], width, value); });
}

// (address in a window, width, value): one write in the window's byte order.
QXDBL_BEHAVIOUR(VXIpoke)
{
    return WriteOf(call.args[1], status, [&](uint32_t width) { return WindowWrite(call.args[0], width, call.args[2]); });
}

// (access parameters, bus address, width, value*)
QXDBL_BEHAVIOUR(VXIin)
{
    return ReadInto(call.args[2], call.args[3], status, [&](uint32_t width, uint32_t* value) {
        return BusRead(SpaceOf(call.args[0]), call.args[1], value, width);
    });
}

// (access parameters, bus address, width, value)
QXDBL_BEHAVIOUR(VXIout)
{
    return WriteOf(call.args[2], status, [&](uint32_t width) {
        return BusWrite(SpaceOf(call.args[0]), call.args[1], &call.args[3], width);
    });
}

// A 16-bit configuration register of a device: (la, register, value*) and (la, register, value).
QXDBL_BEHAVIOUR(VXIinReg)
{
    uint16_t value = 0;
    if (!BusRead(kA16, ConfigAddress(Int16Of(call.args[0]), call.args[1] & 0xFFFF), &value, 2))
        return BusErrorOf(status);
    *Pointer<uint16_t>(call.args[2]) = value;
    return StatusWord(status);
}

QXDBL_BEHAVIOUR(VXIoutReg)
{
    uint16_t value = static_cast<uint16_t>(call.args[2]);
    bool written = BusWrite(kA16, ConfigAddress(Int16Of(call.args[0]), call.args[1] & 0xFFFF), &value, 2);
    return written ? StatusWord(status) : BusErrorOf(status);
}

// The local controller's registers, its own configuration registers:
// (register, width, value*) and (register, width, value).
QXDBL_BEHAVIOUR(VXIinLR)
{
    uint32_t width = call.args[1] & 0xFFFF;
    std::lock_guard guard(g_lock);
    uint32_t value = 0;
    if (!ValidWidth(width) || !Read(g_bus, kA16, ConfigAddress(g_bus.myLA, call.args[0] & 0xFFFF), &value, width))
        return StatusWord(Answered(status, kInvalid));
    std::memcpy(Pointer<void>(call.args[2]), &value, width);
    return StatusWord(status);
}

QXDBL_BEHAVIOUR(VXIoutLR)
{
    uint32_t width = call.args[1] & 0xFFFF;
    std::lock_guard guard(g_lock);
    uint32_t address = ConfigAddress(g_bus.myLA, call.args[0] & 0xFFFF);
    if (!ValidWidth(width) || !Write(g_bus, kA16, address, &call.args[2], width))
        return StatusWord(Answered(status, kInvalid));
    Written(g_bus, kA16, address, width, call.args[2]);
    return StatusWord(status);
}

// (source parameters, source, destination parameters, destination, length
// in elements, width): a side whose parameters name no space is memory.
QXDBL_BEHAVIOUR(VXImove)
{
    int from = SpaceOf(call.args[0]);
    int to = SpaceOf(call.args[2]);
    uint32_t width = call.args[5] & 0xFFFF;
    uint64_t bytes = uint64_t{call.args[4]} * width;
    if (!ValidWidth(width) || static_cast<int32_t>(call.args[4]) < 0)
        return StatusWord(Answered(status, kInvalid));
    bool moved;
    {
        std::lock_guard guard(g_lock);
        if (from == kProgram && to == kProgram) {
            std::memmove(Pointer<void>(call.args[3]), Pointer<void>(call.args[1]), static_cast<size_t>(bytes));
            moved = true;
        } else if (from == kProgram) {
            moved = Write(g_bus, to, call.args[3], Pointer<void>(call.args[1]), bytes);
        } else if (to == kProgram) {
            moved = Read(g_bus, from, call.args[1], Pointer<void>(call.args[3]), bytes);
        } else {
            std::vector<uint8_t> staged(static_cast<size_t>(bytes));
            moved = Read(g_bus, from, call.args[1], staged.data(), bytes) &&
                    Write(g_bus, to, call.args[3], staged.data(), bytes);
        }
    }
    return moved ? StatusWord(status) : BusErrorOf(status);
}

QXDBL_BEHAVIOUR(GetMyLA)
{
    std::lock_guard guard(g_lock);
    return Word16(static_cast<uint16_t>(g_bus.myLA));
}

// (enable, module-identification lines) and (lines*).
QXDBL_BEHAVIOUR(SetMODID)
{
    std::lock_guard guard(g_lock);
    g_bus.modid = Int16Of(call.args[0]) ? static_cast<uint16_t>(call.args[1]) : 0;
    return StatusWord(status);
}

QXDBL_BEHAVIOUR(ReadMODID)
{
    std::lock_guard guard(g_lock);
    *Pointer<uint16_t>(call.args[0]) = g_bus.modid;
    return StatusWord(status);
}

// Addresses first to last of the space (1 A16, 2 A24, 3 A32) stop responding.
QXDBL_EXPORT void QxDblBusSilence(int32_t space, uint32_t first, uint32_t last)
{
    std::lock_guard guard(g_lock);
    g_bus.silent.push_back({space, first, last});
}

// Reads or writes bus memory as a device would, past every silent range:
// 1 when the addresses lie in the space, else 0.
QXDBL_EXPORT int32_t QxDblBusRead(int32_t space, uint32_t address, void* out, int32_t bytes)
{
    std::lock_guard guard(g_lock);
    return bytes >= 0 && Read(g_bus, space, address, out, static_cast<uint32_t>(bytes), By::Device) ? 1 : 0;
}

QXDBL_EXPORT int32_t QxDblBusWrite(int32_t space, uint32_t address, const void* in, int32_t bytes)
{
    std::lock_guard guard(g_lock);
    return bytes >= 0 && Write(g_bus, space, address, in, static_cast<uint32_t>(bytes), By::Device) ? 1 : 0;
}

QXDBL_EXPORT int32_t QxDblWindowCount()
{
    std::lock_guard guard(g_lock);
    return static_cast<int32_t>(g_bus.windows.size());
}

// The local controller's logical address (0 at the start).
QXDBL_EXPORT void QxDblSetMyLA(int32_t la)
{
    std::lock_guard guard(g_lock);
    g_bus.myLA = static_cast<int16_t>(la);
}
