// The engine's error cluster as this library writes it, and the setter that
// turns a driver status into the cluster's code for a function group.
#pragma once

#include "zwrt_api.h"

#include <cstdint>

namespace zwvxi {

#pragma pack(push, 1)
struct HostErrorCluster {
    uint8_t status;          // 1: holds an error
    int32_t code;
    HostStringHandle source;
};
#pragma pack(pop)
// 9 bytes in the engine's 32-bit process.
static_assert(sizeof(HostErrorCluster) == 5 + sizeof(HostStringHandle));

// The function groups that the library's own code names; the wrapper table
// gives each row's group by number.
constexpr int16_t kCommanderGroup = 3;      // commander word serial
constexpr int16_t kServantGroup = 4;        // servant word serial
constexpr int16_t kMappingGroup = 5;        // address mapping and single accesses
constexpr int16_t kTransferGroup = 6;       // block moves
constexpr int16_t kSharedMemoryGroup = 8;   // shared-memory copies

// Writes the code (status + or - (group + 30) * 100, in 16-bit arithmetic)
// and, for a negative code, the error flag and the source text; returns the code.
int16_t SetErrorCluster(int16_t status, int16_t group, const char* source, HostErrorCluster* cluster);

// Reports a status in the cluster with the group and source text and
// returns the status (not the code).
inline int16_t ReportStatus(int16_t status, int16_t group, const char* source, HostErrorCluster* cluster)
{
    SetErrorCluster(status, group, source, cluster);
    return status;
}

// True when the cluster's source text is exactly the text.
bool SourceIs(const HostErrorCluster* cluster, const char* text);

} // namespace zwvxi
