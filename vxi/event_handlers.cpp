// The 13 callbacks that the driver calls on its own threads. Every argument
// arrives as a 32-bit word; only the width that the driver gives it is used.
#include "event_handlers.h"

#include "driver.h"
#include "event_queue.h"
#include "library.h"

#include <windows.h>

namespace zwvxi::events {
namespace {

// Sign-extends the low half and ignores the high one: 0xFFFF becomes -1 here, but 65535 in
// Unsigned16.
int32_t Signed16(uint32_t word)
{
    return static_cast<int16_t>(word);
}

int32_t Unsigned16(uint32_t word)
{
    return static_cast<uint16_t>(word);
}

int32_t Whole(uint32_t word)
{
    return static_cast<int32_t>(word);
}

void __stdcall OnACfail(uint32_t a) { PostEvent(0x1001, Signed16(a), 0, 0); }

void __stdcall OnBusError()
{
    // Counted before posting and apart from the queue, so a bus access that compares the counter
    // before and after sees the error even when the queue is full and the event is dropped. The
    // increment is interlocked because callbacks run on the driver's threads.
    if (volatile long* counter = BusErrorCounter())
        InterlockedIncrement(counter);
    PostEvent(0x1102, 0, 0, 0);
}

void __stdcall OnSysfail(uint32_t a) { PostEvent(0x1203, Signed16(a), 0, 0); }
void __stdcall OnSysreset(uint32_t a) { PostEvent(0x1304, Signed16(a), 0, 0); }
void __stdcall OnSoftReset() { PostEvent(0x1405, 0, 0, 0); }

void __stdcall OnTrig(uint32_t a, uint32_t line, uint32_t b)
{
    int32_t mapped = Unsigned16(line);
    if (mapped == 50)
        mapped = 14;
    else if (mapped == 60)
        mapped = 15;
    PostEvent(0x2006, Signed16(a), mapped, Unsigned16(b));
}

void __stdcall OnWSScmd(uint32_t command) { PostEvent(0x3007, Unsigned16(command), 0, 0); }
void __stdcall OnWSSrdDone(uint32_t status, uint32_t count) { PostEvent(0x3108, Signed16(status), Whole(count), 0); }
void __stdcall OnWSSdone(uint32_t status, uint32_t count) { PostEvent(0x3209, Signed16(status), Whole(count), 0); }
void __stdcall OnWSSLcmd(uint32_t command) { PostEvent(0x330a, Whole(command), 0, 0); }
void __stdcall OnWSSEcmd(uint32_t a, uint32_t command) { PostEvent(0x340b, Unsigned16(a), Whole(command), 0); }
void __stdcall OnSignal(uint32_t signal) { PostEvent(0x400c, Unsigned16(signal), 0, 0); }

// The level travels unshifted: the queue itself turns level 1 into slot 0 and mask bit 0.
void __stdcall OnVXIint(uint32_t a, uint32_t level, uint32_t id)
{
    PostEvent(0x500d, Signed16(a), Unsigned16(level), Whole(id));
}

// Index: event type - 1.
void* const kCallbacks[kTypes] = {
    reinterpret_cast<void*>(&OnACfail),   reinterpret_cast<void*>(&OnBusError),
    reinterpret_cast<void*>(&OnSysfail),  reinterpret_cast<void*>(&OnSysreset),
    reinterpret_cast<void*>(&OnSoftReset), reinterpret_cast<void*>(&OnTrig),
    reinterpret_cast<void*>(&OnWSScmd),   reinterpret_cast<void*>(&OnWSSrdDone),
    reinterpret_cast<void*>(&OnWSSdone),  reinterpret_cast<void*>(&OnWSSLcmd),
    reinterpret_cast<void*>(&OnWSSEcmd),  reinterpret_cast<void*>(&OnSignal),
    reinterpret_cast<void*>(&OnVXIint),
};

// The default case stands for type 13 alone, because CallKindSetter turns away types outside 1 to
// 13 before it gets here. The selector is passed on only for types 6, 12 and 13.
uint32_t SetterCall(int type, uint32_t selector, uint32_t handler)
{
    switch (type) {
    case 1: return CallDriver<Entry::SetACfailHandler>(handler);
    case 2: return CallDriver<Entry::SetBusErrorHandler>(handler);
    case 3: return CallDriver<Entry::SetSysfailHandler>(handler);
    case 4: return CallDriver<Entry::SetSysresetHandler>(handler);
    case 5: return CallDriver<Entry::SetSoftResetHandler>(handler);
    case 6: return CallDriver<Entry::SetTrigHandler>(selector, handler);
    case 7: return CallDriver<Entry::SetWSScmdHandler>(handler);
    case 8: return CallDriver<Entry::SetWSSrdHandler>(handler);
    case 9: return CallDriver<Entry::SetWSSwrtHandler>(handler);
    case 10: return CallDriver<Entry::SetWSSLcmdHandler>(handler);
    case 11: return CallDriver<Entry::SetWSSEcmdHandler>(handler);
    case 12: return CallDriver<Entry::SetSignalHandler>(selector, handler);
    default: return CallDriver<Entry::SetVXIintHandler>(selector, handler);
    }
}

using SlotChange = bool (*)(int type, int32_t selector, int32_t occurrence);

// Sets the callback in the driver first and changes the slots only when that gives 0, so a refused
// call leaves the armed occurrences alone. An event that arrives between the two steps is queued
// but meets the slots as they were before the change.
int16_t SetHandlerAndSlots(int32_t kind, int32_t selector, int32_t occurrence, SlotChange change)
{
    // The low byte of a kind is its type: 0x500d gives 13. The check below also keeps the index
    // into kCallbacks in range.
    int type = kind & 0xFF;
    if (!KindOfType(type))
        return -1;
    int16_t status = CallKindSetter(type, selector, Word(kCallbacks[type - 1]));
    if (status != 0)
        return status;
    // When the queue lock is missing, the callback already set in the driver stays set; only the
    // slot change is lost.
    return change(type, selector, occurrence) ? 0 : kQueueLockMissing;
}

} // namespace

int16_t CallKindSetter(int type, int32_t selector, uint32_t handler)
{
    if (!KindOfType(type))
        return -1;
    // The selector is cut to 16 bits without sign extension, so -1 reaches the driver as 0xFFFF,
    // while the slot functions still get the full 32 bits.
    return DriverStatus(SetterCall(type, static_cast<uint16_t>(selector), handler));
}

int16_t InstallEventHandler(int32_t kind, int32_t selector, int32_t occurrence)
{
    return SetHandlerAndSlots(kind, selector, occurrence, &ArmSlots);
}

// This also sets the library's callback in the driver, so events go on being queued after a
// disarm; just the occurrence is withdrawn.
int16_t DisarmEventHandler(int32_t kind, int32_t selector, int32_t occurrence)
{
    return SetHandlerAndSlots(kind, selector, occurrence, &DisarmSlots);
}

} // namespace zwvxi::events

namespace zwvxi {

int16_t SetKindHandler(int32_t kind, int32_t selector, int32_t value)
{
    // Occurrence 0 empties the selected slots, so events are queued for polling and fire nothing.
    if (value == events::kLibraryCallbacks)
        return events::InstallEventHandler(kind, selector, 0);
    // Any other value goes to the driver as the handler word itself, and the slots are not
    // touched.
    return events::CallKindSetter(kind & 0xFF, selector, static_cast<uint32_t>(value));
}

} // namespace zwvxi
