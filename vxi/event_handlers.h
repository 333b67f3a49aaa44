// This library's driver callbacks and their installation in the driver.
#pragma once

#include <cstdint>

namespace zwvxi::events {

// The handler value by which a program selects this library's callbacks.
constexpr int32_t kLibraryCallbacks = 3;

// The driver's handler setter for an event type (1 to 13), called with the
// selector's low 16 bits first for signals, VXI interrupts and triggers.
int16_t CallKindSetter(int type, int32_t selector, uint32_t handler);

// Installs this library's callback for the kind's type and stores the
// occurrence in the selected slots: 0, -1 for an unknown kind, or the
// driver's status (the slots then stay as they were).
int16_t InstallEventHandler(int32_t kind, int32_t selector, int32_t occurrence);

// As InstallEventHandler with no occurrence, but clears only the selected
// slots that still hold this occurrence.
int16_t DisarmEventHandler(int32_t kind, int32_t selector, int32_t occurrence);

} // namespace zwvxi::events

namespace zwvxi {

// The handler setter of an event kind (this library's callback for the
// value 3, else the program's handler), with the selector word first for
// the kinds that take one. The status in the low 16 bits.
int16_t SetKindHandler(int32_t kind, int32_t selector, int32_t value);

} // namespace zwvxi
