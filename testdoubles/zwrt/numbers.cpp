// Byte order and time services of the engine double.
#include "double_state.h"
#include "zwrt_api.h"

#include <windows.h>

ZWDBL_EXPORT void RevBL(uint32_t* value)
{
    zwdbl::Enter("RevBL");
    uint32_t v = *value;
    *value = (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

// Engine seconds count local time; standard seconds count universal time.
// The zone's bias is read once: reading it is slow, and a listing converts
// the time of every entry.
ZWDBL_EXPORT void TToStd(uint32_t* seconds)
{
    zwdbl::Enter("TToStd");
    static const LONG bias = [] {
        TIME_ZONE_INFORMATION zone;
        return GetTimeZoneInformation(&zone) == TIME_ZONE_ID_INVALID ? 0 : zone.Bias;
    }();
    *seconds += static_cast<uint32_t>(bias * 60);
}
