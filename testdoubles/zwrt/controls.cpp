// Controls of the engine double that tests call, and two services of test
// interest only: a 64-bit and a floating-point result, to show that a
// bound call passes every kind of argument and result through.
#include "double_state.h"

#include <cstdint>

namespace zwdbl {
void ResetBadFrees();
void ResetDebugText();
void ResetLifetime();
} // namespace zwdbl

ZWDBL_EXPORT void ZwDblReset()
{
    zwdbl::ResetCalls();
    zwdbl::ResetBadFrees();
    zwdbl::ResetDebugText();
    zwdbl::ResetLifetime();
}

ZWDBL_EXPORT int64_t ZwDblEcho64(int64_t value, int32_t add)
{
    zwdbl::Enter("ZwDblEcho64");
    return value * 3 + add;
}

ZWDBL_EXPORT double ZwDblScale(double value, int32_t factor, float offset)
{
    zwdbl::Enter("ZwDblScale");
    return value * factor + offset;
}

// Uncounted, so that a benchmark measures nothing but the call itself.
ZWDBL_EXPORT int32_t ZwDblIdentity(int32_t value)
{
    return value;
}
