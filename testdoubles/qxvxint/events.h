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

} // namespace qxdbl
