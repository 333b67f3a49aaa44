// The queue that carries driver events to the program: event records linked
// in arrival order, and the occurrence slots that programs arm per event
// type. One mutex guards both; Occur and driver calls run outside it.
#pragma once

#include <cstdint>

namespace zwvxi::events {

constexpr int kTypes = 13;
constexpr int kPayloadBytes = 10;
constexpr int32_t kServantReadDone = 0x3108;
constexpr int16_t kNoEvent = -1;
constexpr int16_t kQueueLockMissing = 40;

struct EventKind {
    int32_t kind;
    uint8_t payloadBytes;
    uint16_t slots;   // occurrence slots of the type
};

// The kind of an event type (1 to 13), else null.
const EventKind* KindOfType(int type);

// Empties the queue when the driver side opens: 0, or -1 without a lock.
int16_t InitEventQueue();
// The driver side closed: queued events and armed slots are dropped.
void CloseEventQueue();

// Queues one event (the driver's callbacks only) and fires the occurrence
// armed for its slot. A full queue drops the event.
void PostEvent(int32_t kind, int32_t a1, int32_t a2, int32_t a3);

// Stores the occurrence in the slots that the selector selects.
bool ArmSlots(int type, int32_t selector, int32_t occurrence);
// Clears the selected slots that still hold this occurrence.
bool DisarmSlots(int type, int32_t selector, int32_t occurrence);

struct TakenEvent {
    int32_t kind;
    uint8_t payload[kPayloadBytes];
};
// Takes the oldest queued event of the kind that answers the selector:
// 0, kNoEvent, or kQueueLockMissing.
int16_t TakeEvent(int32_t kind, int32_t selector, TakenEvent* event);

// The number of times the queue has been closed; a taken event belongs to
// the session that was open when it was taken.
uint32_t QueueSession();

// Puts a taken event back at the head of the queue, the oldest of its kind
// again; false (the event dropped) when the queue was closed since session
// or has no free record.
bool PutBackEvent(const TakenEvent& event, uint32_t session);

} // namespace zwvxi::events
