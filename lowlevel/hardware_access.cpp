/*
 * Carries out port, physical memory, mapping, interrupt and task-key operations, either through a
 * driver channel or, for ports on Windows 9x, with processor instructions. Start fixes the
 * platform, prepares the lock and opens the matching channel; the platform then decides the route
 * of port and memory requests. Port and memory operations share one routine per direction, steered
 * by constant descriptions. A mapping is kept as a heap record in a table slot, and the slot
 * number is the handle the caller gets. Tables change only under one lock, which exists between
 * Start and Stop.
 */
#include "hardware_access.h"

#include "heap.h"
#include "requests.h"

#include <cstring>

namespace hbr {

using namespace request;

namespace {

// The lock around one change of a mapping table.
class LockGuard {
public:
    // The destructor leaves the lock on whichever return ends the scope, so Unmap and EnsureTable
    // can return early without a separate unlock.
    explicit LockGuard(CRITICAL_SECTION& lock) : lock_(lock) { EnterCriticalSection(&lock_); }
    ~LockGuard() { LeaveCriticalSection(&lock_); }
    LockGuard(const LockGuard&) = delete;
    LockGuard& operator=(const LockGuard&) = delete;

private:
    CRITICAL_SECTION& lock_;
};

// The records of the two tables; both begin with the address.
struct NtMapping {
    uint32_t address;
};

// Keeps the linear address as the VxD returned it, without the offset inside the page that the
// caller's pointer includes, because the unmap request takes this base and the page count.
struct VxdMapping {
    uint32_t linearAddress;
    uint32_t pageCount;
};

bool ValidUnit(uint32_t unit)
{
    // EarlyMemoryResult relies on this refusing 0 before it divides by the unit.
    return unit == 1 || unit == 2 || unit == 4;
}

// Hot key ids of Alt+Tab and Alt+Esc.
constexpr int kAltTab = 102;
constexpr int kAltEsc = 103;

// Mode 0 translates a virtual key to a scan code; on a standard PC keyboard Tab gives 0x0F and Esc
// gives 0x01.
uint8_t ScanCode(UINT virtualKey)
{
    return LOBYTE(MapVirtualKeyA(virtualKey, 0));
}

} // namespace

// One port operation: its width, its driver request, the 9x routine and the
// text of a failed request.
struct HardwareAccess::PortPath {
    // In bytes: the output size of a read, and for a write both the number of value bytes copied
    // and the choice of their offset.
    uint32_t width;
    uint32_t code;
    // A pointer to member, so that a constant path works with whatever routines the instance was
    // given. It is null in the write paths, as out is in the read paths.
    PortInFn PortRoutines::*in;
    PortOutFn PortRoutines::*out;
    const char* failureText;
};

// The device, requests and texts of the memory operations on one platform path.
struct HardwareAccess::MemoryPath {
    // Selects the channel and also the availability test, so the two cannot disagree.
    bool onVxd;
    uint32_t readCode;
    uint32_t writeCode;
    const char* readFailure;
    const char* allocationFailure;
    const char* writeFailure;
};

HardwareAccess::HardwareAccess(DeviceChannel& nt, DeviceChannel& vxd, const PortRoutines& ports)
    : nt_(nt), vxd_(vxd), ports_(ports)
{
}

// ---- Start-up and the devices.

bool HardwareAccess::Start(const OSVERSIONINFOA* version)
{
    // Refused before the lock is created, so a Stop that follows finds lockReady_ false and
    // touches nothing.
    if (!version || version->dwPlatformId == VER_PLATFORM_WIN32s)
        return false;
    if (version->dwPlatformId == VER_PLATFORM_WIN32_WINDOWS)
        platform_ = kPlatformWindows9x;
    else if (version->dwPlatformId == VER_PLATFORM_WIN32_NT)
        platform_ = kPlatformWindowsNt;
    else
        platform_ = kPlatformOther;
    InitializeCriticalSection(&lock_);
    lockReady_ = true;
    // A driver that does not open is only reported and the load still succeeds; callers learn of
    // it from DriverLoaded or from the results of later calls.
    if (OnWindows9x()) {
        if (!OpenVxd())
            OutputDebugStringA("failed to initialize hbr win95 VxD");
    } else if (!OpenNtDriver()) {
        OutputDebugStringA("failed to initialize hbr winNT driver");
    }
    return true;
}

// Release mappings before this call: UnmapAll needs both the lock and an open channel to send its
// requests.
void HardwareAccess::Stop()
{
    if (!lockReady_)
        return;
    if (OnWindows9x())
        CloseVxd();
    else
        CloseNtDriver();
    DeleteCriticalSection(&lock_);
    lockReady_ = false;
}

// Any platform other than 9x is answered from the NT driver's state, matching the branch that
// Start takes.
int32_t HardwareAccess::DriverLoaded() const
{
    if (OnWindows9x())
        return VxdLoaded();
    return ntOpenFailed_ ? 0 : 1;
}

int32_t HardwareAccess::VxdLoaded() const
{
    return vxdNotLoaded_ == 0 ? 1 : 0;
}

int32_t HardwareAccess::OpenNtDriver()
{
    if (nt_.IsOpen())
        return 1;
    if (!nt_.Open()) {
        // Only a failed attempt sets this flag, and the port, memory and mapping routines test it
        // before they send anything.
        ntOpenFailed_ = 1;
        return 0;
    }
    return 1;
}

int32_t HardwareAccess::CloseNtDriver()
{
    if (!ntOpenFailed_)
        nt_.Close();
    return 1;
}

int32_t HardwareAccess::OpenVxd()
{
    if (vxd_.IsOpen())
        return 1;
    if (!vxd_.Open())
        return 0;
    // The VxD receives the scan codes of the two task-switching keys, Tab first and Esc second, as
    // part of its initialisation.
    const uint8_t scanCodes[2] = {ScanCode(VK_TAB), ScanCode(VK_ESCAPE)};
    if (Send(vxd_, kVxdInitialise, scanCodes, sizeof scanCodes, nullptr, 0)) {
        // The VxD counts as loaded only once it has accepted the initialise request; an open
        // channel alone is not enough.
        vxdNotLoaded_ = 0;
        return 1;
    }
    // Without this the channel would stay open, and a later OpenVxd would return 1 at its first
    // test although initialisation had failed.
    vxd_.Close();
    return 0;
}

int32_t HardwareAccess::CloseVxd()
{
    if (VxdLoaded())
        vxd_.Close();
    return 1;
}

bool HardwareAccess::Send(DeviceChannel& channel, uint32_t code, const void* in, uint32_t inSize, void* out,
                          uint32_t outSize)
{
    // Clearing first means that bytes the device does not fill read as zero instead of old
    // contents. It also means that in and out must not overlap, or the request would be wiped
    // before it is sent.
    if (out && outSize)
        std::memset(out, 0, outSize);
    return channel.Control(code, in, inSize, out, outSize);
}

bool HardwareAccess::SendOrReport(DeviceChannel& channel, uint32_t code, const void* in, uint32_t inSize, void* out,
                                  uint32_t outSize, const char* failureText)
{
    if (Send(channel, code, in, inSize, out, outSize))
        return true;
    OutputDebugStringA(failureText);
    return false;
}

// ---- Ports.

namespace {

// The width must agree with the request code and the routine. A read path belongs to PortRead and
// a write path to PortWrite, because the other direction's member pointer is null.
constexpr HardwareAccess::PortPath kInp{1, kReadPort8, &PortRoutines::in8, nullptr,
                                        "DeviceIoControl returns FALSE in inp\n"};
constexpr HardwareAccess::PortPath kInpw{2, kReadPort16, &PortRoutines::in16, nullptr,
                                         "DeviceIoControl returns FALSE in inpw\n"};
constexpr HardwareAccess::PortPath kInpd{4, kReadPort32, &PortRoutines::in32, nullptr,
                                         "DeviceIoControl returns FALSE in inpd\n"};
constexpr HardwareAccess::PortPath kOutp{1, kWritePort8, nullptr, &PortRoutines::out8,
                                         "DeviceIoControl returns FALSE in outp\n"};
constexpr HardwareAccess::PortPath kOutpw{2, kWritePort16, nullptr, &PortRoutines::out16,
                                          "DeviceIoControl returns FALSE in outpw\n"};
constexpr HardwareAccess::PortPath kOutpd{4, kWritePort32, nullptr, &PortRoutines::out32,
                                          "DeviceIoControl returns FALSE in outpd\n"};

} // namespace

uint32_t HardwareAccess::PortRead(const PortPath& path, uint16_t port)
{
    // On 9x the processor routine is called directly, so port access there does not depend on the
    // VxD being loaded.
    if (OnWindows9x())
        return (ports_.*path.in)(port);
    if (ntOpenFailed_)
        return 0;
    // The driver fills only the low path.width bytes. Starting from zero keeps the upper bytes
    // clear, so a byte read of 0x7F gives 0x0000007F.
    uint32_t value = 0;
    if (!SendOrReport(nt_, path.code, &port, sizeof port, &value, path.width, path.failureText))
        return 0;
    return value;
}

// Returns the written value on success and 0 on failure, so a result of 0 is ambiguous when 0 was
// the value written.
uint32_t HardwareAccess::PortWrite(const PortPath& path, uint16_t port, uint32_t value)
{
    if (OnWindows9x())
        return (ports_.*path.out)(port, value);
    if (ntOpenFailed_)
        return 0;
    // Port at 0; a byte or word at 2; a 32-bit word at 4 behind two zero bytes.
    uint8_t in[8] = {};
    std::memcpy(in, &port, sizeof port);
    // The request is valueOffset + width bytes long: 3 for a byte, 4 for a word and 8 for a 32-bit
    // word. For example, word 0x1234 to port 0x378 is sent as 78 03 34 12.
    uint32_t valueOffset = path.width == 4 ? 4 : 2;
    std::memcpy(in + valueOffset, &value, path.width);
    if (!SendOrReport(nt_, path.code, in, valueOffset + path.width, nullptr, 0, path.failureText))
        return 0;
    return value;
}

uint8_t HardwareAccess::Inp(uint16_t port) { return uint8_t(PortRead(kInp, port)); }
uint16_t HardwareAccess::Inpw(uint16_t port) { return uint16_t(PortRead(kInpw, port)); }
uint32_t HardwareAccess::Inpd(uint16_t port) { return PortRead(kInpd, port); }
uint8_t HardwareAccess::Outp(uint16_t port, uint8_t value) { return uint8_t(PortWrite(kOutp, port, value)); }
uint16_t HardwareAccess::Outpw(uint16_t port, uint16_t value) { return uint16_t(PortWrite(kOutpw, port, value)); }
uint32_t HardwareAccess::Outpd(uint16_t port, uint32_t value) { return PortWrite(kOutpd, port, value); }

// ---- Physical memory.

namespace {

constexpr HardwareAccess::MemoryPath kNtMemory{
    false, kReadMemory, kWriteMemory, "DeviceIoControl returns FALSE in ReadFromPhysicalMemoryEx\n",
    "KTNewPtr fails in WriteToPhysicalMemoryEx\n", "DeviceIoControl returns FALSE in WriteToPhysicalMemoryEx\n"};
constexpr HardwareAccess::MemoryPath kVxdMemory{
    true, kVxdReadMemory, kVxdWriteMemory, "DeviceIoControl returns FALSE in ReadFromPhysicalMemoryEx95\n",
    "KTNewPtr fails in WriteToPhysicalMemoryEx95\n", "DeviceIoControl returns FALSE in WriteToPhysicalMemoryEx95\n"};

} // namespace

// The path, not the platform, picks the driver whose state counts.
bool HardwareAccess::MemoryAvailable(const MemoryPath& path) const
{
    return path.onVxd ? VxdLoaded() != 0 : ntOpenFailed_ == 0;
}

int32_t HardwareAccess::ReadPhysicalMemory(uint32_t physicalAddress, void* buffer, uint32_t byteCount, uint32_t unit)
{
    return ReadPhysical(OnWindows9x() ? kVxdMemory : kNtMemory, physicalAddress, buffer, byteCount, unit);
}

int32_t HardwareAccess::WritePhysicalMemory(uint32_t physicalAddress, const void* buffer, uint32_t byteCount,
                                            uint32_t unit)
{
    return WritePhysical(OnWindows9x() ? kVxdMemory : kNtMemory, physicalAddress, buffer, byteCount, unit);
}

// The checks in front of a memory request: the result to give at once, or
// nothing when the request is to be sent.
std::optional<int32_t> HardwareAccess::EarlyMemoryResult(const MemoryPath& path, const void* buffer,
                                                         uint32_t byteCount, uint32_t unit) const
{
    // This comes first, so even an empty transfer gives 0 when the driver is missing.
    if (!MemoryAvailable(path))
        return 0;
    // An empty transfer succeeds before the buffer and unit are looked at, so a null buffer is
    // accepted here.
    if (byteCount == 0)
        return 1;
    // The count must be a whole number of units: 6 bytes pass with unit 2 but fail with unit 4,
    // where 2 are left over.
    if (!buffer || !ValidUnit(unit) || byteCount % unit)
        return 0;
    return std::nullopt;
}

int32_t HardwareAccess::ReadPhysical(const MemoryPath& path, uint32_t physicalAddress, void* buffer,
                                     uint32_t byteCount, uint32_t unit)
{
    // The condition asks whether the optional holds a result, not whether that result is nonzero;
    // a held 0 also returns at once.
    if (auto result = EarlyMemoryResult(path, buffer, byteCount, unit))
        return *result;
    DeviceChannel& channel = path.onVxd ? vxd_ : nt_;
    const MemoryHeader header{physicalAddress, byteCount, unit};
    // Send clears the caller's buffer before the request, so its former contents are lost even
    // when the read fails.
    return SendOrReport(channel, path.readCode, &header, sizeof header, buffer, byteCount, path.readFailure) ? 1 : 0;
}

int32_t HardwareAccess::WritePhysical(const MemoryPath& path, uint32_t physicalAddress, const void* buffer,
                                      uint32_t byteCount, uint32_t unit)
{
    if (auto result = EarlyMemoryResult(path, buffer, byteCount, unit))
        return *result;
    // The request carries the header and the bytes in one block of 32-bit size.
    if (byteCount > UINT32_MAX - sizeof(MemoryHeader))
        return 0;
    // The check above keeps this sum from wrapping; a wrapped size would allocate a block smaller
    // than the bytes copied into it.
    uint32_t blockSize = uint32_t(sizeof(MemoryHeader)) + byteCount;
    auto* block = static_cast<uint8_t*>(heap::Allocate(blockSize));
    if (!block) {
        OutputDebugStringA(path.allocationFailure);
        return 0;
    }
    const MemoryHeader header{physicalAddress, byteCount, unit};
    std::memcpy(block, &header, sizeof header);
    std::memcpy(block + sizeof header, buffer, byteCount);
    DeviceChannel& channel = path.onVxd ? vxd_ : nt_;
    bool ok = Send(channel, path.writeCode, block, blockSize, nullptr, 0);
    // Freed before the result is examined, so success and failure both release the block.
    heap::Free(block);
    if (!ok) {
        OutputDebugStringA(path.writeFailure);
        return 0;
    }
    return 1;
}

// ---- The mapping tables.

bool HardwareAccess::EnsureTable(MappingTable& table)
{
    // The common case takes no lock. The acquire load pairs with the release store below, so a
    // thread that sees the list also sees its finished contents.
    if (table.list.load(std::memory_order_acquire))
        return true;
    LockGuard guard(lock_);
    // Another thread may have created the list while this one waited; without the second look its
    // list would be overwritten and lost.
    if (table.list.load(std::memory_order_relaxed))
        return true;
    toolbox::ItemList list = toolbox::ItemListNew(sizeof(void*));
    // When creation fails, null is stored and the next mapping call tries again.
    table.list.store(list, std::memory_order_release);
    return list != nullptr;
}

// Callers hold the lock, which is why a relaxed load is enough. The result is null for an empty
// slot.
void* HardwareAccess::RecordAt(MappingTable& table, int32_t slot)
{
    void* record = nullptr;
    toolbox::ItemListGet(table.list.load(std::memory_order_relaxed), &record, slot);
    return record;
}

// Under the lock: the highest empty slot when there is one, else a new last
// slot. Returns the slot number, or 0 when the table cannot grow.
int32_t HardwareAccess::PlaceRecord(MappingTable& table, void* record)
{
    toolbox::ItemList list = table.list.load(std::memory_order_relaxed);
    int32_t slots = toolbox::ItemListCount(list);
    // Fewer live records than slots means that a gap exists. With 3 slots and slot 2 empty, live
    // is 2; the search passes slot 3 and returns 2.
    if (table.live < slots) {
        for (int32_t slot = slots; slot >= 1; --slot) {
            if (!RecordAt(table, slot)) {
                toolbox::ItemListReplace(list, &record, slot);
                return slot;
            }
        }
    }
    // Position 0 appends, so the new record's slot number equals the count after the insertion.
    if (!toolbox::ItemListInsert(list, &record, 0))
        return 0;
    return toolbox::ItemListCount(list);
}

// Under the lock: frees the slot's record; the last slot goes, others stay empty.
void HardwareAccess::ReleaseSlot(MappingTable& table, int32_t slot)
{
    toolbox::ItemList list = table.list.load(std::memory_order_relaxed);
    heap::Free(RecordAt(table, slot));
    // Removing a middle slot would renumber those after it and break handles already given out.
    // With slots 1 to 3, releasing 2 leaves it empty and handle 3 still valid; releasing 3
    // shortens the list to 2.
    if (slot == toolbox::ItemListCount(list)) {
        toolbox::ItemListRemove(list, nullptr, slot);
    } else {
        void* empty = nullptr;
        toolbox::ItemListReplace(list, &empty, slot);
    }
    --table.live;
}

bool HardwareAccess::NtUnmapRequest(uint32_t address)
{
    return Send(nt_, kUnmapMemory, &address, sizeof address, nullptr, 0);
}

bool HardwareAccess::VxdUnmapRequest(uint32_t linearAddress, uint32_t pageCount)
{
    const uint32_t in[2] = {linearAddress, pageCount};
    return Send(vxd_, kVxdUnmapPages, in, sizeof in, nullptr, 0);
}

// The table's unmap request for one of its records.
bool HardwareAccess::ReleaseMapping(const MappingTable& table, const void* record)
{
    // The table's identity tells the record type, so a record must be passed with the table it was
    // made for.
    if (&table == &vxdTable_) {
        const auto* pages = static_cast<const VxdMapping*>(record);
        return VxdUnmapRequest(pages->linearAddress, pages->pageCount);
    }
    return NtUnmapRequest(static_cast<const NtMapping*>(record)->address);
}

// Keeps a mapping that the device made in a new record of the table and
// writes its slot to *handle under the lock; when that fails, the mapping is
// released again and false returned.
bool HardwareAccess::KeepMapping(MappingTable& table, uint32_t address, uint32_t pageCount, int32_t* handle)
{
    // Filled for both tables. Since both record types begin with the address, copying only the NT
    // size keeps just that field, and this local value can stand in for a record when the mapping
    // has to be released.
    const VxdMapping values{address, pageCount};
    size_t size = &table == &vxdTable_ ? sizeof(VxdMapping) : sizeof(NtMapping);
    void* record = heap::AllocateZeroed(size);
    if (!record) {
        ReleaseMapping(table, &values);
        return false;
    }
    std::memcpy(record, &values, size);
    int32_t slot;
    {
        LockGuard guard(lock_);
        // Slot choice and the live count change under one hold of the lock, because the next
        // search for a gap compares the two.
        slot = PlaceRecord(table, record);
        if (slot) {
            ++table.live;
            *handle = slot;
        }
    }
    if (!slot) {
        // Released after the lock is left: only the unmap export sends a
        // request while it holds the lock.
        heap::Free(record);
        ReleaseMapping(table, &values);
        return false;
    }
    return true;
}

int32_t HardwareAccess::MapPhysicalMemory(uint32_t physicalAddress, uint32_t byteCount, void** address,
                                          int32_t* handle)
{
    if (OnWindows9x())
        return MapPhysicalMemory95(physicalAddress, byteCount, address, handle);
    if (ntOpenFailed_ || !EnsureTable(ntTable_))
        return 0;
    // Without somewhere to put the result the mapping would be lost.
    if (byteCount == 0 || !address || !handle)
        return 0;
    const uint32_t in[2] = {physicalAddress, byteCount};
    uint32_t mapped = 0;
    if (!Send(nt_, kMapMemory, in, sizeof in, &mapped, sizeof mapped))
        return 0;
    // *address is written only after this succeeds, so a failed call never hands out a pointer to
    // a mapping that was released again.
    if (!KeepMapping(ntTable_, mapped, 0, handle))
        return 0;
    *address = reinterpret_cast<void*>(uintptr_t(mapped));
    return 1;
}

int32_t HardwareAccess::MapPhysicalMemory95(uint32_t physicalAddress, uint32_t byteCount, void** address,
                                            int32_t* handle)
{
    if (!VxdLoaded() || !EnsureTable(vxdTable_))
        return 0;
    if (byteCount == 0 || !address || !handle)
        return 0;
    // The VxD maps whole pages, so the offset inside the first page is kept aside and added to the
    // returned linear address.
    uint32_t offset = physicalAddress % kPageSize;
    // The pages touched must lie within the 32-bit address range.
    if (byteCount > UINT32_MAX - offset)
        return 0;
    // Rounds up to whole pages, in 64 bits because adding kPageSize - 1 could pass 32 bits. If
    // pages are 4096 bytes, 0x20 bytes at 0x12FF0 have offset 0xFF0, and 0x200F / 0x1000 gives 2
    // pages starting at page number 0x12.
    uint32_t pageCount = uint32_t((uint64_t(offset) + byteCount + kPageSize - 1) / kPageSize);
    const uint32_t in[2] = {physicalAddress / kPageSize, pageCount};
    uint32_t linear = 0;
    if (!Send(vxd_, kVxdMapPages, in, sizeof in, &linear, sizeof linear))
        return 0;
    if (!KeepMapping(vxdTable_, linear, pageCount, handle))
        return 0;
    *address = reinterpret_cast<void*>(uintptr_t(linear + offset));
    return 1;
}

int32_t HardwareAccess::UnMapPhysicalMemory(int32_t handle)
{
    if (OnWindows9x())
        return UnMapPhysicalMemory95(handle);
    return ntOpenFailed_ ? 0 : Unmap(ntTable_, handle);
}

int32_t HardwareAccess::UnMapPhysicalMemory95(int32_t handle)
{
    return VxdLoaded() ? Unmap(vxdTable_, handle) : 0;
}

int32_t HardwareAccess::Unmap(MappingTable& table, int32_t handle)
{
    // Slots count from 1, so 0 and negative handles are never valid; a missing table means that
    // nothing is mapped.
    if (!table.list.load(std::memory_order_acquire) || handle <= 0)
        return 0;
    LockGuard guard(lock_);
    if (handle > toolbox::ItemListCount(table.list.load(std::memory_order_relaxed)))
        return 0;
    void* record = RecordAt(table, handle);
    // An empty slot means that the handle was already released. If the device refuses the request,
    // the record stays and the caller can try the same handle again.
    if (!record || !ReleaseMapping(table, record))
        return 0;
    ReleaseSlot(table, handle);
    return 1;
}

void HardwareAccess::UnmapAllPhysicalMemory()
{
    if (OnWindows9x())
        UnmapAll(vxdTable_);
    else
        UnmapAll(ntTable_);
}

// Works on the VxD table whatever the platform. Only MapPhysicalMemory95 creates that table, so
// elsewhere this returns at once.
void HardwareAccess::UnmapAllPhysicalMemory95()
{
    UnmapAll(vxdTable_);
}

void HardwareAccess::UnmapAll(MappingTable& table)
{
    if (!table.list.load(std::memory_order_acquire))
        return;
    LockGuard guard(lock_);
    toolbox::ItemList list = table.list.load(std::memory_order_relaxed);
    // Runs from the last slot down, so that a removal does not shift the slots still to be
    // visited.
    for (int32_t slot = toolbox::ItemListCount(list); slot >= 1; --slot) {
        if (void* record = RecordAt(table, slot)) {
            ReleaseMapping(table, record);
            heap::Free(record);
        }
        toolbox::ItemListRemove(list, nullptr, slot);
    }
    toolbox::ItemListDispose(list);
    // The next mapping call builds a new list through EnsureTable, with slots from 1 again;
    // handles from before this point must not be used any more.
    table.list.store(nullptr, std::memory_order_release);
    table.live = 0;
}

// ---- Interrupts and task switching.

void HardwareAccess::DisableInterrupts()
{
    // Only the VxD can do this, so on NT or without it the call has no effect, and the caller gets
    // no sign of that.
    if (platform_ == kPlatformWindowsNt || !VxdLoaded())
        return;
    SendOrReport(vxd_, kVxdInterruptsOff, nullptr, 0, nullptr, 0, "DeviceIoControl returns FALSE in _DisableInterrupts\n");
}

void HardwareAccess::EnableInterrupts()
{
    if (platform_ == kPlatformWindowsNt || !VxdLoaded())
        return;
    SendOrReport(vxd_, kVxdInterruptsOn, nullptr, 0, nullptr, 0, "DeviceIoControl returns FALSE in _EnableInterrupts\n");
}

uint32_t HardwareAccess::GetInterruptState() const
{
    // Reads the processor flag directly and needs no driver; the result is 0x200 when interrupts
    // are enabled and 0 otherwise.
    return ReadInterruptFlag();
}

int32_t HardwareAccess::DisableTaskSwitchingKeys95()
{
    // Returns 1 on every path, so the result does not tell whether the keys were really turned
    // off.
    if (taskKeysDisabled_ || !VxdLoaded())
        return 1;
    constexpr int kBorder = 6;
    // Keeps the pointer 6 pixels away from each screen edge: on a 1024 by 768 screen the rectangle
    // runs from (6, 6) to (1018, 762).
    const RECT screen{kBorder, kBorder, GetSystemMetrics(SM_CXSCREEN) - kBorder,
                      GetSystemMetrics(SM_CYSCREEN) - kBorder};
    ClipCursor(&screen);
    if (SendOrReport(vxd_, kVxdTaskKeysOff, nullptr, 0, nullptr, 0,
                     "DeviceIoControl returns FALSE in DisableTaskSwitchingKeys95\n"))
        taskKeysDisabled_ = 1;
    return 1;
}

int32_t HardwareAccess::EnableTaskSwitchingKeys95()
{
    if (!VxdLoaded())
        return 1;
    // A null rectangle lets the pointer move over the whole screen again.
    ClipCursor(nullptr);
    if (SendOrReport(vxd_, kVxdTaskKeysOn, nullptr, 0, nullptr, 0,
                     "DeviceIoControl returns FALSE in EnableTaskSwitchingKeys95\n"))
        taskKeysDisabled_ = 0;
    return 1;
}

int32_t HardwareAccess::RegisterTaskSwitchHotKeys()
{
    if (hotKeysRegistered_)
        return 1;
    // With no window given, WM_HOTKEY goes to the message queue of the calling thread, and the id
    // tells the two combinations apart.
    RegisterHotKey(nullptr, kAltTab, MOD_ALT, VK_TAB);
    RegisterHotKey(nullptr, kAltEsc, MOD_ALT, VK_ESCAPE);
    hotKeysRegistered_ = 1;
    return 1;
}

int32_t HardwareAccess::UnregisterTaskSwitchHotKeys()
{
    if (hotKeysRegistered_) {
        // Hot keys belong to the thread that registered them, so this must run on the thread that
        // called RegisterTaskSwitchHotKeys.
        UnregisterHotKey(nullptr, kAltTab);
        UnregisterHotKey(nullptr, kAltEsc);
        hotKeysRegistered_ = 0;
    }
    return 1;
}

} // namespace hbr
