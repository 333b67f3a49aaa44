// Every entry of the driver library, generated from entries.tbl: each takes
// its argument words, removes them (Windows API convention) and dispatches.
#include "driver_state.h"

#define QXV_P0
#define QXV_P1 uint32_t w1
#define QXV_P2 QXV_P1, uint32_t w2
#define QXV_P3 QXV_P2, uint32_t w3
#define QXV_P4 QXV_P3, uint32_t w4
#define QXV_P5 QXV_P4, uint32_t w5
#define QXV_P6 QXV_P5, uint32_t w6
#define QXV_P7 QXV_P6, uint32_t w7
#define QXV_P8 QXV_P7, uint32_t w8
#define QXV_W0
#define QXV_W1 w1
#define QXV_W2 QXV_W1, w2
#define QXV_W3 QXV_W2, w3
#define QXV_W4 QXV_W3, w4
#define QXV_W5 QXV_W4, w5
#define QXV_W6 QXV_W5, w6
#define QXV_W7 QXV_W6, w7
#define QXV_W8 QXV_W7, w8

#define QXV_ENTRY(name, words)                                            \
    extern "C" uint32_t __stdcall name(QXV_P##words)                      \
    {                                                                     \
        const uint32_t args[] = {0, QXV_W##words};                        \
        return qxdbl::Dispatch(#name, words, args + 1);                   \
    }
#define QXV_SPARE(name) QXV_ENTRY(name, 0)

#include "entries.tbl"
