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

// Pascal strings, lists and the shell extension's archive side.
typedef struct HostPathRec* HostPath;
typedef struct HostArchiveRec* HostArchive;
typedef void* HostClient;

uint8_t* PStrCpy(uint8_t* destination, const uint8_t* source);
int32_t CToPStr(const char* text, uint8_t* pstr);
int32_t PToCStr(const uint8_t* pstr, char* text);
MgErr HObjListInsert(HostHandle list, void* item, int32_t position);
MgErr AZHandToHand(HostHandle* handle);

HostPath FEmptyPath(void* unused);
MgErr FTextToPath(const char* text, int32_t length, HostPath* path);
const uint8_t* FNamePtr(HostPath path);
MgErr FDirName(HostPath path, HostPath parent);
int32_t FPathCmp(HostPath a, HostPath b);
MgErr FDestroyPath(HostPath* path);
MgErr FAppCStr(HostPath path, const char* text);
MgErr FileNameChk(const uint8_t* name, int32_t a, int32_t b, char* buffer);
MgErr SecsToWin32FileTime(uint32_t seconds, void* fileTime);
MgErr StrRetToStr(void* strRet, void* idList, char* buffer, int32_t size);

MgErr OpenArchive(HostPath path, HostArchive* archive, int32_t readOnly, int32_t a, int32_t b);
MgErr CloseArchive(HostArchive archive);
MgErr RGet(HostArchive archive, uint32_t type, int32_t id, HostHandle* resource);
MgErr RGetNamed(HostArchive archive, uint32_t type, const uint8_t* name, HostHandle* resource);
int32_t RSize(HostHandle resource); // negative when the handle is no resource
MgErr RRemove(HostHandle resource, HostArchive archive);
MgErr RAdd(HostHandle resource, HostArchive archive, uint32_t type, int32_t id, const uint8_t* name);
MgErr RChanged(HostHandle resource);
MgErr ArchiveExtractResourceHandle(HostArchive archive, const uint8_t* name, HostHandle* contents);
MgErr ArchiveAddMemoryFile(HostArchive archive, HostHandle contents, uint32_t modTime, uint32_t word7,
                           const uint8_t* name, uint32_t word1, uint32_t word2, int32_t* resourceId,
                           int32_t zero, uint32_t flags);
MgErr ArchiveRemoveFile(HostArchive archive, const uint8_t* name);
MgErr FileInArchive(HostPath library, const uint8_t* name, int32_t zero);
uint32_t* GetADEntryForName(HostArchive archive, const uint8_t* name);
// Imports the file at source as the entry that destination names (the
// library, a backslash and the entry name): mode 2 copies, 3 moves. The
// outputs and the two handles (28 and 8 bytes) are the engine's to fill.
MgErr Libraryn(int32_t mode, HostPath source, HostPath destination, int32_t zero, HostHandle info,
               uint8_t* flag, int32_t* count, HostHandle list);
MgErr ArchiveGetBitmapFromZWFile(void* displayContext, const char* path, void** bitmap, int32_t* inLibrary);
MgErr ExistsPALMEntry(HostArchive archive, const uint8_t* name, uint32_t word1, int32_t* exists);
MgErr RenamePALMEntry(HostArchive archive, uint32_t word1, const uint8_t* oldName, const uint8_t* newName);
MgErr AddPALMEntry(HostArchive archive, int32_t id, uint32_t word1, const uint8_t* name);
MgErr RmvPALMEntry(HostArchive archive, const uint8_t* name);

MgErr InitUIThreadClient(HostClient* client, const char* moduleName);
MgErr InitZWClient(HostClient* client);
MgErr WaitZWClientReady(HostClient client);
MgErr UninitZWClient(HostClient client);

#ifdef __cplusplus
}
#endif
