// Engine functions that this module binds on first call.
#include "host_import.inc"

HOST_IMPORT(DSNewHandle)
HOST_IMPORT(DSSetHSzClr)
HOST_IMPORT(MoveBlock)
