// The Zorwell run-time engine's functions as this system calls them.
// Every function uses the C calling convention with 32-bit arguments;
// the caller removes the arguments. Handles are pointers to master pointers.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int32_t MgErr;
typedef void** HostHandle;
typedef void* HostPointerBlock;

#pragma pack(push, 1)
// The block behind a HostStringHandle: a byte count and that many bytes.
typedef struct {
    int32_t cnt;
    uint8_t str[1];
} HostStringBlock;
#pragma pack(pop)
typedef HostStringBlock** HostStringHandle;

typedef int32_t HostOccurrence;
typedef int32_t (*HostCleanupProc)(int32_t value);

enum { kHostCleanupRemove = 0, kHostCleanupRegister = 2 };

// Memory.
HostHandle DSNewHandle(int32_t size);
HostHandle DSNewHClr(int32_t size);
HostHandle AZNewHandle(int32_t size);
HostHandle AZNewHClr(int32_t size);
MgErr DSSetHandleSize(HostHandle h, int32_t size);
MgErr DSSetHSzClr(HostHandle h, int32_t size);
MgErr AZSetHandleSize(HostHandle h, int32_t size);
int32_t AZGetHandleSize(HostHandle h);
MgErr DSDisposeHandle(HostHandle h);
MgErr AZDisposeHandle(HostHandle h);
MgErr DSCheckHandle(HostHandle h);
HostPointerBlock DSNewPtr(int32_t size);
HostPointerBlock DSNewPClr(int32_t size);
HostPointerBlock AZNewPClr(int32_t size);
MgErr DSDisposePtr(HostPointerBlock p);
MgErr AZDisposePtr(HostPointerBlock p);
void MoveBlock(const void* source, void* destination, int32_t count);

// Strings.
int32_t StrLen(const uint8_t* text);
int32_t LStrCmp(const HostStringBlock* a, const HostStringBlock* b);
MgErr LStrPrintf(HostStringHandle text, const char* format, ...);
int32_t SPrintf(char* buffer, const char* format, ...);

// Numbers and time.
void RevBL(uint32_t* value);
void TToStd(uint32_t* seconds);

// Diagnostics.
int32_t DBPrintf(const char* format, ...);

// Program lifetime and occurrences.
int32_t RTSetCleanupProc(HostCleanupProc proc, int32_t value, int32_t mode);
MgErr Occur(HostOccurrence occurrence);

#ifdef __cplusplus
}
#endif
