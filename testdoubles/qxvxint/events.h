// Event handlers that callers install in the driver double, and delivery of
// events to them with the driver's own argument lists.
#pragma once

#include <cstdint>

namespace qxdbl {

constexpr int kEventTypes = 13;

// Calls the handler installed for the event type (1 to 13) on this thread
// with the type's arguments; false when none is installed.
bool Deliver(int type, const uint32_t args[3]);

// Forgets every installed handler (the driver's close does too).
void ClearHandlers();

// Queues an event for the delivery thread, as the driver's own activity
// raises one; false when the driver is not open.
bool RaiseLater(int type, uint32_t a1, uint32_t a2 = 0, uint32_t a3 = 0);

// Event types of the driver's handlers.
enum EventType : int {
    kACfailEvent = 1, kBusErrorEvent, kSysfailEvent, kSysresetEvent, kSoftResetEvent, kTrigEvent,
    kWSScmdEvent, kWSSrdEvent, kWSSwrtEvent, kWSSLcmdEvent, kWSSEcmdEvent, kSignalEvent, kVXIintEvent,
};

} // namespace qxdbl
