// The word serial wrappers whose byte strings are more than passed in place:
// the commander read into a program string and the servant read into a
// buffer that the library holds until the driver's completion is collected.
#include "host_data.h"
#include "servant_read.h"
#include "wrapper.h"

#include <algorithm>

using namespace zwvxi;

namespace {

constexpr int16_t kServantReadPending = -2;

int16_t ReadIntoString(int16_t la, HostStringHandle string, int32_t n, int16_t mode, int32_t* received)
{
    if (!ResizeHostHandle(string, n))
        return kCallRefused;   // a negative count, or the engine cannot make room
    int16_t status = DriverStatus(CallDriver<Entry::WSrd>(static_cast<int32_t>(la), Word((*string)->str), n,
                                                          static_cast<int32_t>(mode), Word(received)));
    int32_t m = std::clamp(*received, int32_t{0}, n);
    (*string)->cnt = m;
    ResizeHostHandle(string, m);   // shrinking: a refusal leaves the m bytes in the larger block
    return status;
}

int16_t StartServantRead(int32_t n, int16_t mode)
{
    // A pending read is answered first, whatever the count.
    if (servant::Pending())
        return kServantReadPending;
    if (n <= 0)
        return kCallRefused;
    uint8_t* buffer = nullptr;
    uint32_t read = 0;
    switch (servant::Start(n, &buffer, &read)) {
    case servant::StartResult::Pending:
        return kServantReadPending;
    case servant::StartResult::NoMemory:
        return kCallRefused;
    case servant::StartResult::Started:
        break;
    }
    int16_t status = DriverStatus(CallDriver<Entry::WSSrd>(Word(buffer), n, static_cast<int32_t>(mode)));
    if (status != 0)
        servant::Abandon(read);
    return status;
}

} // namespace

extern "C" int16_t __cdecl fWSrd(const int16_t* la, HostStringHandle string, const int32_t* count,
                                 const int16_t* mode, int32_t* received, HostErrorCluster* cluster)
{
    int16_t ensured;
    if (!EnsureAndProceed(cluster, ensured))
        return ensured;
    return ReportStatus(ReadIntoString(*la, string, *count, *mode, received), kCommanderGroup, "WSrd", cluster);
}

extern "C" int16_t __cdecl fWSSrd(const int32_t* count, const int16_t* mode, HostErrorCluster* cluster)
{
    int16_t ensured;
    if (!EnsureAndProceed(cluster, ensured))
        return ensured;
    return ReportStatus(StartServantRead(*count, *mode), kServantGroup, "WSSrd", cluster);
}
