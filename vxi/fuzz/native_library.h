// What the poll export calls besides the queue, the host data and the error
// cluster, in the fuzz targets: the ensure step, the installs of this
// library's callbacks (a driver setter whose status the target chooses, then
// the queue's slots, changed as the library's install changes them) and the
// pending servant-read buffer, which a target hands in as the driver filled it.
#pragma once

#include <cstdint>
#include <vector>

namespace nativelibrary {

void SetEnsureResult(int16_t result);
void SetSetterStatus(int16_t status);

// The bytes become the pending servant-read buffer, at their exact size,
// with the next read number.
void PendServantRead(const std::vector<uint8_t>& bytes);
// The pending buffer's bytes; false when none is pending.
bool PendingServantRead(std::vector<uint8_t>* bytes);
// Frees a pending buffer (the driver side closed).
void DropServantRead();

} // namespace nativelibrary
