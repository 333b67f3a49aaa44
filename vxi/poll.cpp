// fPollHandler: arms the program's occurrence and takes the oldest matching
// event off the queue into the program's output record.
#include "driver.h"
#include "error_cluster.h"
#include "event_handlers.h"
#include "event_queue.h"
#include "host_data.h"
#include "library.h"
#include "servant_read.h"

#include <algorithm>
#include <cstring>

namespace zwvxi::events {
namespace {

constexpr int kServantStringOffset = 6;
// What a poll reports when it cannot hand a servant read's data over.
constexpr int16_t kHandOverRefused = -1;

// Hands the pending servant-read data to the string behind the payload,
// copying no more than the buffer holds. When the engine cannot make room
// in the string, the data stays pending and the event is queued again, so
// that a later poll collects both; false then.
bool HandOverServantRead(const TakenEvent& event, const uint8_t* out, uint32_t session)
{
    uint32_t count;
    std::memcpy(&count, event.payload + 2, 4);
    HostStringHandle string;
    std::memcpy(&string, out + kServantStringOffset, sizeof string);
    servant::Buffer buffer = servant::Take();
    int32_t n = buffer.data ? static_cast<int32_t>(std::min<uint32_t>(count, static_cast<uint32_t>(buffer.size))) : 0;
    if (WriteHostString(string, buffer.data, n)) {
        servant::Free(buffer);
        return true;
    }
    if (buffer.data && !servant::Restore(buffer)) {
        servant::Free(buffer);   // the program started another read meanwhile
        return false;
    }
    if (!PutBackEvent(event, session) && buffer.data)
        servant::Abandon(buffer.read);   // the driver side closed meanwhile
    return false;
}

int16_t PollEvent(int32_t occurrence, int32_t selector, uint16_t kind, void* out)
{
    uint32_t session = QueueSession();
    InstallEventHandler(kind, selector, occurrence);
    TakenEvent event;
    int16_t taken = TakeEvent(kind, selector, &event);
    if (taken != 0)
        return taken;
    DisarmEventHandler(kind, selector, occurrence);
    auto* bytes = static_cast<uint8_t*>(out);
    if (kind == kServantReadDone && !HandOverServantRead(event, bytes, session))
        return kHandOverRefused;
    std::memcpy(bytes, event.payload, KindOfType(kind & 0xFF)->payloadBytes);
    return 0;
}

} // namespace
} // namespace zwvxi::events

using namespace zwvxi;

extern "C" int32_t __cdecl fPollHandler(int32_t* occurrence, int32_t* selector, uint16_t* kind, void* out,
                                        int16_t* group, const char* source, HostErrorCluster* cluster)
{
    int16_t ensured;
    if (!EnsureAndProceed(cluster, ensured))
        return ensured;
    return ReportStatus(events::PollEvent(*occurrence, *selector, *kind, out), *group, source, cluster);
}
