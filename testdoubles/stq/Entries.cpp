// The entry points of the storage-interface double and its controls.
#include "DoubleState.h"
#include "Objects.h"
#include "StoreModel.h"

#include <map>
#include <string>

using namespace qx::stq;

namespace {

// Codes by entry name; they stay in force until overwritten or reset, and a stored 0 means
// success.
std::map<std::string, int32_t> gEntryErrors;
int32_t gInitCalls = 0;
int32_t gCleanupCalls = 0;
int32_t gEnvFirst = 0, gEnvSecond = 0, gEnvNameEmpty = 0;

// The entry's scheduled error, or 0.
int32_t EntryError(const char* entry)
{
    std::lock_guard<std::recursive_mutex> lock(stqdbl::Lock());
    auto it = gEntryErrors.find(entry);
    return it == gEntryErrors.end() ? 0 : it->second;
}

} // namespace

#ifdef STQDBL_WITH_DEPENDENCY
extern "C" __declspec(dllimport) int StqDepMarker();
#endif

#ifndef STQDBL_WITHOUT_INIT
STQDBL_EXPORT int32_t stqInit()
{
    std::lock_guard<std::recursive_mutex> lock(stqdbl::Lock());
#ifdef STQDBL_WITH_DEPENDENCY
    // Here the counter grows by what the imported function returns instead of by one.
    gInitCalls += StqDepMarker();
#else
    ++gInitCalls;
#endif
    return 0;
}
#endif

#ifndef STQDBL_WITHOUT_CLEANUP
STQDBL_EXPORT int32_t stqCleanup()
{
    std::lock_guard<std::recursive_mutex> lock(stqdbl::Lock());
    ++gCleanupCalls;
    return 0;
}
#endif

STQDBL_EXPORT Environment* stqGetEnvironment(int32_t first, vrk::WString* name, int32_t second, int32_t* err)
{
    {
        // The arguments are recorded before the scheduled error is looked up, so a call made to
        // fail still shows them.
        std::lock_guard<std::recursive_mutex> lock(stqdbl::Lock());
        gEnvFirst = first;
        gEnvSecond = second;
        // A null name records 0, the same as a name with text.
        gEnvNameEmpty = name && name->empty() ? 1 : 0;
    }
    // err is written on success too, as 0, and must not be null.
    if ((*err = EntryError("stqGetEnvironment")) != 0)
        return nullptr;
    return stqdbl::NewEnvironment();
}

STQDBL_EXPORT ValueContainer* stqCreateContainer(int32_t* err)
{
    if ((*err = EntryError("stqCreateContainer")) != 0)
        return nullptr;
    return stqdbl::NewContainer();
}

STQDBL_EXPORT InstList* stqCreateInstList(int32_t* err)
{
    if ((*err = EntryError("stqCreateInstList")) != 0)
        return nullptr;
    return stqdbl::NewInstList();
}

STQDBL_EXPORT void StqDblEntryError(const char* entry, int32_t code)
{
    std::lock_guard<std::recursive_mutex> lock(stqdbl::Lock());
    gEntryErrors[entry] = code;
}

STQDBL_EXPORT int32_t StqDblInitCalls()
{
    return gInitCalls;
}

STQDBL_EXPORT int32_t StqDblCleanupCalls()
{
    return gCleanupCalls;
}

STQDBL_EXPORT void StqDblLastEnvironmentArgs(int32_t* first, int32_t* second, int32_t* nameWasEmpty)
{
    std::lock_guard<std::recursive_mutex> lock(stqdbl::Lock());
    *first = gEnvFirst;
    *second = gEnvSecond;
    *nameWasEmpty = gEnvNameEmpty;
}

STQDBL_EXPORT void* StqDblNew(const char* kind)
{
    return stqdbl::NewOfKind(kind);
}

// ResetState takes the same lock again, which works because the mutex is recursive. Stores already
// open keep their working copies, and a later commit puts one back into the map. The init and
// cleanup counts and the last environment arguments stay.
STQDBL_EXPORT void StqDblReset()
{
    std::lock_guard<std::recursive_mutex> lock(stqdbl::Lock());
    stqdbl::ResetState();
    stqdbl::DurableStores().clear();
    gEntryErrors.clear();
}
