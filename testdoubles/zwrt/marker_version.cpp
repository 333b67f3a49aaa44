// gZWRTVersion: points to the engine's version text.
#include "double_state.h"

extern "C" {
__declspec(dllexport) const char* gZWRTVersion = "7.1";
}
