/*
 * Answers the library's ensure, servant-read and event-install calls from two preset results and
 * one pending buffer. The buffer's ownership travels with the Buffer value: Take empties the slot,
 * Restore refills it if it is still free, and Free ends the buffer's life. An install tests the
 * event type, then the preset status, and changes the queue's slots only when both pass.
 */
#include "native_library.h"

#include "event_handlers.h"
#include "event_queue.h"
#include "library.h"
#include "servant_read.h"

#include <cstdlib>
#include <cstring>

namespace nativelibrary {
namespace {

int16_t ensureResult = 0;
int16_t setterStatus = 0;
zwvxi::servant::Buffer pending;
uint32_t reads = 0;

} // namespace

void SetEnsureResult(int16_t result) { ensureResult = result; }
void SetSetterStatus(int16_t status) { setterStatus = status; }

void PendServantRead(const std::vector<uint8_t>& bytes)
{
    // Frees an earlier buffer, which would leak once the slot is overwritten.
    DropServantRead();
    // One byte for empty input keeps the pointer non-null, which is what marks a buffer as
    // pending; its size stays 0.
    auto* data = static_cast<uint8_t*>(std::malloc(bytes.empty() ? 1 : bytes.size()));
    if (!bytes.empty())
        std::memcpy(data, bytes.data(), bytes.size());
    pending = {data, static_cast<int32_t>(bytes.size()), true, ++reads};
}

bool PendingServantRead(std::vector<uint8_t>* bytes)
{
    if (!pending.data)
        return false;
    bytes->assign(pending.data, pending.data + pending.size);
    return true;
}

void DropServantRead() { zwvxi::servant::Free(zwvxi::servant::Take()); }

} // namespace nativelibrary

namespace zwvxi {

int16_t EnsureVXIlibrary() { return nativelibrary::ensureResult; }

namespace servant {

bool Pending() { return nativelibrary::pending.data != nullptr; }

Buffer Take()
{
    Buffer taken = nativelibrary::pending;
    nativelibrary::pending = {};
    return taken;
}

bool Restore(const Buffer& buffer)
{
    // When a newer read holds the slot, false leaves the caller owning its buffer.
    if (!buffer.data || nativelibrary::pending.data)
        return false;
    nativelibrary::pending = buffer;
    return true;
}

void Abandon(uint32_t read)
{
    // The read number protects a newer buffer: abandoning read 1 does nothing once read 2 is
    // pending.
    if (nativelibrary::pending.data && nativelibrary::pending.read == read)
        Free(Take());
}

void Free(const Buffer& buffer)
{
    if (buffer.data && buffer.owned)
        std::free(buffer.data);
}

} // namespace servant

namespace events {
namespace {

using SlotChange = bool (*)(int type, int32_t selector, int32_t occurrence);

int16_t Install(int32_t kind, int32_t selector, int32_t occurrence, SlotChange change)
{
    // The low byte alone picks the type, so 0x0203 gives type 3.
    int type = kind & 0xFF;
    if (!KindOfType(type))
        return -1;
    if (nativelibrary::setterStatus != 0)
        return nativelibrary::setterStatus;
    return change(type, selector, occurrence) ? 0 : kQueueLockMissing;
}

} // namespace

int16_t InstallEventHandler(int32_t kind, int32_t selector, int32_t occurrence)
{
    return Install(kind, selector, occurrence, &ArmSlots);
}

int16_t DisarmEventHandler(int32_t kind, int32_t selector, int32_t occurrence)
{
    return Install(kind, selector, occurrence, &DisarmSlots);
}

} // namespace events
} // namespace zwvxi
