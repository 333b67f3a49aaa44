// The engine functions that the shell extension binds itself when it loads,
// in the order in which they are looked up. Every name must be present.
#pragma once

#include "zwrt_api.h"

#define ZW_HOST_FUNCTIONS(X)                                                              \
    X(OpenArchive) X(CloseArchive) X(ArchiveRemoveFile) X(Libraryn)                       \
    X(ArchiveGetBitmapFromZWFile) X(GetADEntryForName) X(ArchiveExtractResourceHandle)    \
    X(SecsToWin32FileTime) X(FileInArchive) X(ArchiveAddMemoryFile) X(AZHandToHand)       \
    X(WaitZWClientReady) X(InitZWClient) X(UninitZWClient) X(CToPStr) X(DSDisposeHandle)  \
    X(AZDisposeHandle) X(AZNewPClr) X(DSNewHClr) X(RGetNamed) X(FEmptyPath) X(FTextToPath) \
    X(RGet) X(RSize) X(PToCStr) X(AZDisposePtr) X(FDestroyPath) X(AZGetHandleSize)        \
    X(AZSetHandleSize) X(MoveBlock) X(RRemove) X(RAdd) X(RChanged) X(RevBL) X(FNamePtr)   \
    X(FDirName) X(FPathCmp) X(FAppCStr) X(StrRetToStr) X(InitUIThreadClient)              \
    X(ExistsPALMEntry) X(RenamePALMEntry) X(AddPALMEntry) X(RmvPALMEntry) X(FileNameChk)

// The host table: one pointer per function above, filled by BindHostFunctions.
struct HostTable {
#define ZW_HOST_SLOT(name) decltype(&::name) name;
    ZW_HOST_FUNCTIONS(ZW_HOST_SLOT)
#undef ZW_HOST_SLOT
};

extern HostTable g_host;

// The eight functions bound on first call (DBPrintf, DSDisposePtr, PStrCpy,
// DSNewPtr, HObjListInsert, AZNewHClr, TToStd, RevBL) are called directly.
