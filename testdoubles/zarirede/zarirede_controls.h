/* The test kernel driver's private requests and its log record, shared by
   the driver and the tests that read what it received. Plain C. */
#ifndef ZARIREDE_CONTROLS_H
#define ZARIREDE_CONTROLS_H

#include <stdint.h>

/* Device type 0x9000, buffered, any access; functions beyond the driver's own. */
#define ZARIREDE_PRIVATE_CODE(function) ((0x9000u << 16) | ((function) << 2))
#define ZARIREDE_RESET ZARIREDE_PRIVATE_CODE(0xA01)     /* in: none; clears the log and the failures */
#define ZARIREDE_FAIL_CODE ZARIREDE_PRIVATE_CODE(0xA02) /* in: u32 code, u32 fail (0 or 1) */
#define ZARIREDE_LOG_COUNT ZARIREDE_PRIVATE_CODE(0xA03) /* out: u32 number of logged requests */
#define ZARIREDE_LOG_ENTRY ZARIREDE_PRIVATE_CODE(0xA04) /* in: u32 index; out: ZariredeLogEntry */

#define ZARIREDE_MAX_LOGGED_BYTES 64
#define ZARIREDE_MAX_LOG 256

/* One request of the driver's own codes as it arrived. */
typedef struct ZariredeLogEntry {
    uint32_t code;
    uint32_t inSize;
    uint8_t in[ZARIREDE_MAX_LOGGED_BYTES]; /* the first bytes of the input */
    uint32_t outSize;
    uint32_t answer;    /* the u32 that a port read or a map returned */
    uint32_t succeeded;
} ZariredeLogEntry;

#endif
