// Engine functions that this module binds on first call.
#include "host_import.inc"

HOST_IMPORT(RTSetCleanupProc)
HOST_IMPORT(DSSetHandleSize)
HOST_IMPORT(StrLen)
HOST_IMPORT(MoveBlock)
HOST_IMPORT(Occur)
