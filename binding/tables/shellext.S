// Engine functions that this module binds on first call.
#include "host_import.inc"

HOST_IMPORT(DBPrintf)
HOST_IMPORT(DSDisposePtr)
HOST_IMPORT(PStrCpy)
HOST_IMPORT(DSNewPtr)
HOST_IMPORT(HObjListInsert)
HOST_IMPORT(AZNewHClr)
HOST_IMPORT(TToStd)
HOST_IMPORT(RevBL)
