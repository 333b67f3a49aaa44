// The servant side of the driver double: a read stays pending until the
// test delivers bytes, which completes it from the delivery thread; a write
// completes at once from the delivery thread.
#include "driver_state.h"
#include "events.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace qxdbl {
namespace {

struct Servant {
    bool enabled = false;
    uint8_t* buffer = nullptr;   // of the pending read
    uint32_t count = 0;
    std::string written;
};

std::mutex g_lock;
Servant g_servant;

} // namespace

void ResetServant()
{
    std::lock_guard guard(g_lock);
    g_servant = Servant{};
}

} // namespace qxdbl

using namespace qxdbl;

QXDBL_BEHAVIOUR(WSSenable)
{
    std::lock_guard guard(g_lock);
    g_servant.enabled = true;
    return StatusWord(status);
}

QXDBL_BEHAVIOUR(WSSdisable)
{
    std::lock_guard guard(g_lock);
    g_servant.enabled = false;
    g_servant.buffer = nullptr;
    return StatusWord(status);
}

// (buffer, count, mode): pending until QxDblServantDeliver.
QXDBL_BEHAVIOUR(WSSrd)
{
    std::lock_guard guard(g_lock);
    if (status != 0)
        return StatusWord(status);
    if (!g_servant.enabled)
        return StatusWord(kInvalid);
    if (g_servant.buffer)
        return StatusWord(kBusy);
    g_servant.buffer = Pointer<uint8_t>(call.args[0]);
    g_servant.count = call.args[1];
    return StatusWord(0);
}

// (bytes, count, mode): kept, and completed with (0, count).
QXDBL_BEHAVIOUR(WSSwrt)
{
    std::lock_guard guard(g_lock);
    if (status != 0)
        return StatusWord(status);
    if (!g_servant.enabled)
        return StatusWord(kInvalid);
    g_servant.written.append(Pointer<const char>(call.args[0]), call.args[1]);
    RaiseLater(kWSSwrtEvent, 0, call.args[1]);
    return StatusWord(0);
}

// (operation): a pending read ends with the status kTimeout and no bytes.
QXDBL_BEHAVIOUR(WSSabort)
{
    std::lock_guard guard(g_lock);
    if (g_servant.buffer) {
        g_servant.buffer = nullptr;
        RaiseLater(kWSSrdEvent, static_cast<uint16_t>(kTimeout), 0);
    }
    return StatusWord(status);
}

// Completes the pending servant read with the bytes (as many as it asked
// for) and the status, from the delivery thread; returns how many bytes it
// took, or -1 when no read is pending.
QXDBL_EXPORT int32_t QxDblServantDeliver(const void* bytes, int32_t count, int32_t status)
{
    std::lock_guard guard(g_lock);
    if (!g_servant.buffer || count < 0)
        return -1;
    uint32_t n = std::min(static_cast<uint32_t>(count), g_servant.count);
    std::memcpy(g_servant.buffer, bytes, n);
    g_servant.buffer = nullptr;
    RaiseLater(kWSSrdEvent, static_cast<uint16_t>(status), n);
    return static_cast<int32_t>(n);
}

// The count of the pending servant read, or -1 when none is pending.
QXDBL_EXPORT int32_t QxDblServantPending()
{
    std::lock_guard guard(g_lock);
    return g_servant.buffer ? static_cast<int32_t>(g_servant.count) : -1;
}

// What the servant wrote: copies up to size bytes and returns the whole count.
QXDBL_EXPORT int32_t QxDblServantWritten(void* out, int32_t size)
{
    std::lock_guard guard(g_lock);
    const std::string& written = g_servant.written;
    if (out && size > 0)
        std::memcpy(out, written.data(), std::min<size_t>(written.size(), static_cast<size_t>(size)));
    return static_cast<int32_t>(written.size());
}
