// An engine module with every name that the extension looks up, whose
// functions do nothing; built with another version text or without one name.
#define STUB(name) extern "C" __declspec(dllexport) int name() { return 0; }
#define NAMES(X) \
    X(OpenArchive) X(CloseArchive) X(ArchiveRemoveFile) X(Libraryn) X(ArchiveGetBitmapFromZWFile) \
    X(GetADEntryForName) X(ArchiveExtractResourceHandle) X(SecsToWin32FileTime) X(FileInArchive)   \
    X(ArchiveAddMemoryFile) X(AZHandToHand) X(WaitZWClientReady) X(InitZWClient) X(UninitZWClient) \
    X(CToPStr) X(DSDisposeHandle) X(AZDisposeHandle) X(AZNewPClr) X(DSNewHClr) X(RGetNamed)        \
    X(FEmptyPath) X(FTextToPath) X(RGet) X(RSize) X(PToCStr) X(AZDisposePtr) X(FDestroyPath)       \
    X(AZGetHandleSize) X(AZSetHandleSize) X(MoveBlock) X(RRemove) X(RAdd) X(RChanged) X(RevBL)    \
    X(FNamePtr) X(FDirName) X(FPathCmp) X(FAppCStr) X(InitUIThreadClient) X(ExistsPALMEntry)      \
    X(RenamePALMEntry) X(AddPALMEntry) X(RmvPALMEntry) X(FileNameChk) X(DBPrintf) X(DSDisposePtr) \
    X(PStrCpy) X(DSNewPtr) X(AZNewHClr) X(TToStd)

NAMES(STUB)
#ifndef STUB_OMIT_STRRETTOSTR
STUB(StrRetToStr)
#endif
#ifndef STUB_OMIT_HOBJLISTINSERT
STUB(HObjListInsert)
#endif

extern "C" __declspec(dllexport) const char* gZWRTVersion = STUB_VERSION;
