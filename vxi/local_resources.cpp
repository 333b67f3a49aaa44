// The local controller's logical address, the one local-resource export
// that reports nothing.
#include "wrapper.h"

using namespace zwvxi;

extern "C" int16_t __cdecl fGetMyLA(int16_t* la, HostErrorCluster* cluster)
{
    int16_t ensured;
    if (!EnsureAndProceed(cluster, ensured))
        return ensured;
    *la = static_cast<int16_t>(CallDriver<Entry::GetMyLA>());
    return ensured;
}
