// What a report in an error cluster must leave, written from the cluster's
// rules rather than from the library's code, for the targets that report.
#pragma once

#include <cstdint>
#include <string>

namespace clustermodel {

inline int16_t Wrap16(int32_t value)
{
    return static_cast<int16_t>(static_cast<uint16_t>(value));
}

// The code of a status in a group: status + (group + 30) x 100 from 0 up,
// status - (group + 30) x 100 below 0, every step in 16 bits; -32768 counts
// as -99, and -32766 in group 3 as -3.
inline int16_t Code(int16_t status, int16_t group)
{
    if (group == 3 && status == -32766)
        status = -3;
    const int16_t base = Wrap16((int32_t{group} + 30) * 100);
    if (status >= 0)
        return Wrap16(int32_t{status} + base);
    if (status == -32768)
        status = -99;
    return Wrap16(int32_t{status} - base);
}

// A cluster as the model sees it: the flag, the code, the source text.
struct Cluster {
    uint8_t status;
    int32_t code;
    std::string source;
};

// The cluster after a report of status in group with the source text;
// sourceWritable: the engine resizes the source handle when asked.
inline Cluster Report(Cluster before, int16_t status, int16_t group, const std::string& source,
                      bool sourceWritable)
{
    const int16_t code = Code(status, group);
    before.code = code;
    if (code < 0) {
        before.status = 1;
        if (sourceWritable)
            before.source = source;
    }
    return before;
}

} // namespace clustermodel
