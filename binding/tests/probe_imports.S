// Engine functions that the probe module binds on first call.
#include "host_import.inc"

HOST_IMPORT(StrLen)
HOST_IMPORT(MoveBlock)
HOST_IMPORT(LStrPrintf)
HOST_IMPORT(SPrintf)
HOST_IMPORT(DBPrintf)
HOST_IMPORT(DSNewHandle)
HOST_IMPORT(DSDisposeHandle)
HOST_IMPORT(ZwDblEcho64)
HOST_IMPORT(ZwDblScale)
HOST_IMPORT(ZwDblIdentity)
