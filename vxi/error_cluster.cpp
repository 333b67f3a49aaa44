/*
 * Folds a status and a group into one 16-bit code whose sign decides whether the error flag and
 * source text are written; a non-negative code leaves both as they were.
 */
#include "error_cluster.h"

#include "host_data.h"

#include <cstring>

namespace zwvxi {
namespace {

int16_t Wrap16(int32_t value)
{
    return static_cast<int16_t>(static_cast<uint16_t>(value));
}

} // namespace

int16_t SetErrorCluster(int16_t status, int16_t group, const char* source, HostErrorCluster* cluster)
{
    if (group == kCommanderGroup && status == -32766)
        status = -3;
    int16_t base = Wrap16(int32_t{group} * 100 + 3000);
    int16_t code;
    if (status >= 0) {
        code = Wrap16(int32_t{status} + base);
    } else {
        // Group 5 has base 3500, so status -5 gives -3505. Unreplaced, -32768 would wrap to 29268
        // and pass for success; as -99 it gives -3599.
        if (status == -32768)
            status = -99;
        code = Wrap16(int32_t{status} - base);
    }
    cluster->code = code;
    if (code >= 0)
        return code;
    cluster->status = 1;
    int32_t n = StrLen(reinterpret_cast<const uint8_t*>(source));
    WriteHostString(cluster->source, source, n);
    return code;
}

bool SourceIs(const HostErrorCluster* cluster, const char* text)
{
    HostStringHandle source = cluster->source;
    if (!source || !*source)
        return false;
    size_t n = std::strlen(text);
    return (*source)->cnt == static_cast<int32_t>(n) && std::memcmp((*source)->str, text, n) == 0;
}

} // namespace zwvxi
