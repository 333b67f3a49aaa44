// The data-object exports of this library: open, close, set (a no-op), and
// the open count.
#include "ExportFrame.h"
#include "ModuleState.h"
#include "Refnums.h"

using namespace zwstorage;

extern "C" int32_t OpenDataObj(int32_t, DataObjRefnum* out)
{
    ModuleLock lock;
    return Guarded([&] { return NewDataObjHandle(out); });
}

extern "C" int32_t CloseDataObj(DataObjRefnum refnum)
{
    ModuleLock lock;
    if (!IsLiveDataObj(refnum))
        return kErrRefnum;
    return Guarded([&] {
        ModuleState& state = State();
        StorageBlock** owner = (*refnum)->owner;
        // The count first, so that a failure below cannot leave it raised.
        if (state.openCount > 0)
            --state.openCount;
        StorageRemoveChild(IsLiveStorage(owner) ? owner : nullptr, refnum);
        DisposeDataObjHandle(&refnum);
        EndUseIfIdle();
        return 0;
    });
}

extern "C" int32_t SetDataObj()
{
    return 0;
}

extern "C" int32_t getStqRefCount()
{
    ModuleLock lock;
    return State().openCount;
}
