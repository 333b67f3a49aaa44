#include "event_queue.h"

#include "locks.h"
#include "zwrt_api.h"

#include <array>
#include <atomic>
#include <cstring>

namespace zwvxi::events {
namespace {

constexpr int kRecords = 60;
// One record more, kept for a servant-read completion: at most one servant
// read is pending, and its buffer is released only when it is collected.
constexpr int kReservedRecord = kRecords;
constexpr int kMaxSlots = 256;

constexpr EventKind kKinds[kTypes] = {
    {0x1001, 2, 1},   // AC failure
    {0x1102, 0, 1},   // bus error
    {0x1203, 2, 1},   // Sysfail
    {0x1304, 2, 1},   // Sysreset
    {0x1405, 0, 1},   // soft reset
    {0x2006, 6, 16},  // trigger, per line
    {0x3007, 2, 1},   // servant command
    {0x3108, 6, 1},   // servant read done
    {0x3209, 6, 1},   // servant write done
    {0x330a, 4, 1},   // servant long command
    {0x340b, 6, 1},   // servant extended command
    {0x400c, 2, 256}, // signal, per low byte
    {0x500d, 8, 7},   // VXI interrupt, per level
};

enum : int { kTrigger = 6, kSignal = 12, kVXIint = 13 };

struct EventRecord {
    int16_t next;
    int32_t kind;   // 0: free
    uint8_t payload[kPayloadBytes];
};

// Resets asked for while the library lock is held are applied by the next
// holder of the queue lock, so that the two locks are never nested.
enum : uint32_t { kEmptyRecords = 1, kClearSlots = 2 };

struct Queue {
    EventRecord records[kRecords + 1] = {};
    int16_t head = -1;
    int16_t tail = -1;
    int32_t cursor = 0;
    int32_t slots[kTypes + 1][kMaxSlots] = {};
    std::atomic<uint32_t> pendingResets{0};
    std::atomic<uint32_t> closes{0};
};

Queue g_queue;

void ApplyResets(Queue& q)
{
    uint32_t resets = q.pendingResets.exchange(0);
    if (resets & kEmptyRecords) {
        for (EventRecord& r : q.records)
            r.kind = 0;
        q.head = q.tail = -1;
    }
    if (resets & kClearSlots)
        std::memset(q.slots, 0, sizeof q.slots);
}

int16_t AllocEventSlot(Queue& q, int32_t kind)
{
    for (int n = 0, i = q.cursor; n < kRecords; ++n, i = (i + 1) % kRecords) {
        if (q.records[i].kind == 0) {
            q.cursor = (i + 1) % kRecords;
            return static_cast<int16_t>(i);
        }
    }
    if (kind == kServantReadDone && q.records[kReservedRecord].kind == 0)
        return kReservedRecord;
    return -1;
}

void Put16(uint8_t* at, int32_t value)
{
    int16_t v = static_cast<int16_t>(value);
    std::memcpy(at, &v, 2);
}

void Put32(uint8_t* at, int32_t value)
{
    std::memcpy(at, &value, 4);
}

uint16_t Get16(const uint8_t* at)
{
    uint16_t v;
    std::memcpy(&v, at, 2);
    return v;
}

void FillPayload(int type, int32_t a1, int32_t a2, int32_t a3, uint8_t* payload)
{
    switch (type) {
    case 1: case 3: case 4: case 7: case kSignal:
        Put16(payload, a1);
        break;
    case 10:
        Put32(payload, a1);
        break;
    case 8: case 9: case 11:
        Put16(payload, a1);
        Put32(payload + 2, a2);
        break;
    case kTrigger:
        Put16(payload, a1);
        Put16(payload + 2, a2);
        Put16(payload + 4, a3);
        break;
    case kVXIint:
        Put16(payload, a1);
        Put16(payload + 2, a2);
        Put32(payload + 4, a3);
        break;
    default:
        break;
    }
}

// The occurrence slot of an event, or -1 when it has none.
int SlotOfEvent(int type, int32_t a1, int32_t a2)
{
    int slot = 0;
    if (type == kTrigger)
        slot = a2;
    else if (type == kSignal)
        slot = a1 & 0xFF;
    else if (type == kVXIint)
        slot = a2 - 1;
    return slot >= 0 && slot < kKinds[type - 1].slots ? slot : -1;
}

// Trigger lines and VXI interrupt levels that a program's 32-bit mask can name.
bool LineInMask(uint16_t line)
{
    return line < 32;
}

bool LevelInMask(uint16_t level)
{
    return level >= 1 && level <= 32;
}

bool EventMatches(int32_t kind, int32_t selector, const uint8_t* payload)
{
    uint32_t mask = static_cast<uint32_t>(selector);
    switch (kind) {
    case 0x2006: {
        uint16_t line = Get16(payload + 2);
        return LineInMask(line) && ((mask >> line) & 1);
    }
    case 0x400c:
        return selector == -1 || selector == (Get16(payload) & 0xFF);
    case 0x500d: {
        uint16_t level = Get16(payload + 2);
        return LevelInMask(level) && ((mask >> (level - 1)) & 1);
    }
    default:
        return true;
    }
}

// False for an event that no selector matches, which no poll could ever take.
bool CanBeTaken(int32_t kind, const uint8_t* payload)
{
    switch (kind) {
    case 0x2006: return LineInMask(Get16(payload + 2));
    case 0x500d: return LevelInMask(Get16(payload + 2));
    default: return true;
    }
}

// Calls fn(slot) for every slot of the type that the selector selects.
template <typename Fn>
void ForEachSelectedSlot(int type, int32_t selector, Fn fn)
{
    uint32_t mask = static_cast<uint32_t>(selector);
    switch (type) {
    case kSignal:
        if (selector == -1) {
            for (int i = 0; i < 256; ++i)
                fn(i);
        } else if (selector >= 0 && selector <= 255) {
            fn(selector);
        }
        break;
    case kVXIint:
    case kTrigger:
        for (int i = 0; i < kKinds[type - 1].slots; ++i)
            if ((mask >> i) & 1)
                fn(i);
        break;
    default:
        fn(0);
        break;
    }
}

} // namespace

const EventKind* KindOfType(int type)
{
    return type >= 1 && type <= kTypes ? &kKinds[type - 1] : nullptr;
}

int16_t InitEventQueue()
{
    if (!CreateLocks())
        return -1;
    g_queue.pendingResets |= kEmptyRecords;
    return 0;
}

void CloseEventQueue()
{
    // Counted before the reset is asked for: whoever still sees the old
    // count under the queue lock is emptied by the reset afterwards.
    ++g_queue.closes;
    g_queue.pendingResets |= kEmptyRecords | kClearSlots;
}

void PostEvent(int32_t kind, int32_t a1, int32_t a2, int32_t a3)
{
    int type = kind & 0xFF;
    if (!KindOfType(type))
        return;
    uint8_t payload[kPayloadBytes] = {};
    FillPayload(type, a1, a2, a3, payload);
    if (!CanBeTaken(kind, payload))
        return;   // would only hold a record that the events programs wait for need
    int slot = SlotOfEvent(type, a1, a2);
    HostOccurrence occurrence = 0;
    {
        MutexGuard guard(LockId::EventQueue);
        if (!guard)
            return;
        Queue& q = g_queue;
        ApplyResets(q);
        int16_t i = AllocEventSlot(q, kind);
        if (i < 0)
            return;   // queue full: the event is dropped and nothing fires
        EventRecord& record = q.records[i];
        record.kind = kind;
        std::memcpy(record.payload, payload, sizeof payload);
        record.next = -1;
        if (q.tail < 0)
            q.head = i;
        else
            q.records[q.tail].next = i;
        q.tail = i;
        if (slot >= 0) {
            occurrence = q.slots[type][slot];
            q.slots[type][slot] = 0;
        }
    }
    if (occurrence != 0)
        Occur(occurrence);
}

bool ArmSlots(int type, int32_t selector, int32_t occurrence)
{
    MutexGuard guard(LockId::EventQueue);
    if (!guard)
        return false;
    ApplyResets(g_queue);
    ForEachSelectedSlot(type, selector, [&](int slot) { g_queue.slots[type][slot] = occurrence; });
    return true;
}

bool DisarmSlots(int type, int32_t selector, int32_t occurrence)
{
    MutexGuard guard(LockId::EventQueue);
    if (!guard)
        return false;
    ApplyResets(g_queue);
    ForEachSelectedSlot(type, selector, [&](int slot) {
        if (g_queue.slots[type][slot] == occurrence)
            g_queue.slots[type][slot] = 0;
    });
    return true;
}

int16_t TakeEvent(int32_t kind, int32_t selector, TakenEvent* event)
{
    MutexGuard guard(LockId::EventQueue);
    if (!guard)
        return kQueueLockMissing;
    Queue& q = g_queue;
    ApplyResets(q);
    for (int16_t previous = -1, i = q.head; i >= 0; previous = i, i = q.records[i].next) {
        EventRecord& record = q.records[i];
        if (record.kind != kind || !EventMatches(kind, selector, record.payload))
            continue;
        if (previous < 0)
            q.head = record.next;
        else
            q.records[previous].next = record.next;
        if (q.tail == i)
            q.tail = previous;
        event->kind = record.kind;
        std::memcpy(event->payload, record.payload, sizeof event->payload);
        record.kind = 0;
        return 0;
    }
    return kNoEvent;
}

uint32_t QueueSession()
{
    return g_queue.closes;
}

bool PutBackEvent(const TakenEvent& event, uint32_t session)
{
    MutexGuard guard(LockId::EventQueue);
    if (!guard)
        return false;
    Queue& q = g_queue;
    ApplyResets(q);
    if (q.closes != session)
        return false;
    int16_t i = AllocEventSlot(q, event.kind);
    if (i < 0)
        return false;
    EventRecord& record = q.records[i];
    record.kind = event.kind;
    std::memcpy(record.payload, event.payload, sizeof record.payload);
    record.next = q.head;
    q.head = i;
    if (q.tail < 0)
        q.tail = i;
    return true;
}

} // namespace zwvxi::events
