// Engine functions that this module binds on first call.
#include "host_import.inc"

HOST_IMPORT(DSCheckHandle)
HOST_IMPORT(DSNewHClr)
HOST_IMPORT(DSSetHandleSize)
HOST_IMPORT(LStrPrintf)
HOST_IMPORT(DSDisposePtr)
HOST_IMPORT(SPrintf)
HOST_IMPORT(DSNewPClr)
HOST_IMPORT(DSDisposeHandle)
HOST_IMPORT(LStrCmp)
HOST_IMPORT(AZGetHandleSize)
