/*
 * Holds the single module state and ends the library's use, either with the last refnum or at
 * unload.
 */
#include "ModuleState.h"

#include "StqLibrary.h"
#include "icu.h"

namespace zwstorage {

ModuleState& State()
{
    static ModuleState state;
    return state;
}

void CountDown()
{
    ModuleState& state = State();
    if (state.openCount > 0)
        --state.openCount;
    // The environment goes first, while the storage-interface library is still in use.
    if (state.openCount == 0 && state.environment) {
        state.environment.reset();
        qx::stq::stqCleanup();
    }
}

void ShutdownModule(bool processEnding)
{
    ModuleState& state = State();
    if (processEnding) {
        (void)state.environment.detach();
        qx::vrk::osdep::AbandonIcuTables();
        return;
    }
    state.environment.reset();
    qx::vrk::osdep::ReleaseIcuTables();
}

} // namespace zwstorage
