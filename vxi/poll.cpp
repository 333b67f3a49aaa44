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

// Hands the pending servant-read data to the string behind the payload,
// copying no more than the buffer holds.
void HandOverServantRead(const TakenEvent& event, uint8_t* out)
{
    uint32_t count;
    std::memcpy(&count, event.payload + 2, 4);
    HostStringHandle string;
    std::memcpy(&string, out + kServantStringOffset, sizeof string);
    servant::Buffer buffer = servant::Take();
    int32_t n = buffer.data ? static_cast<int32_t>(std::min<uint32_t>(count, static_cast<uint32_t>(buffer.size))) : 0;
    WriteHostString(string, buffer.data, n);
    servant::Free(buffer);
}

int16_t PollEvent(int32_t occurrence, int32_t selector, uint16_t kind, void* out)
{
    InstallEventHandler(kind, selector, occurrence);
    TakenEvent event;
    int16_t taken = TakeEvent(kind, selector, &event);
    if (taken != 0)
        return taken;
    DisarmEventHandler(kind, selector, occurrence);
    auto* bytes = static_cast<uint8_t*>(out);
    std::memcpy(bytes, event.payload, KindOfType(kind & 0xFF)->payloadBytes);
    if (kind == kServantReadDone)
        HandOverServantRead(event, bytes);
    return 0;
}

} // namespace
} // namespace zwvxi::events

using namespace zwvxi;

extern "C" int32_t __cdecl fPollHandler(int32_t* occurrence, int32_t* selector, uint16_t* kind, void* out,
                                        int16_t* group, const char* source, HostErrorCluster* cluster)
{
    int16_t r = EnsureVXIlibrary();
    if (cluster->status || r < 0)
        return r;
    r = events::PollEvent(*occurrence, *selector, *kind, out);
    SetErrorCluster(r, *group, source, cluster);
    return r;
}
