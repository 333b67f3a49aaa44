// The data-object exports of this library: open, close, set (a no-op), and
// the open count.
#include "ExportFrame.h"
#include "ModuleState.h"
#include "Refnums.h"

using namespace zwstorage;

extern "C" int32_t OpenDataObj(int32_t, DataObjRefnum* out)
{
    ModuleLock lock;
    if (!out)
        return kErrArgument;
    return Guarded([&] { return NewDataObjHandle(out); });
}

extern "C" int32_t CloseDataObj(DataObjRefnum refnum)
{
    ModuleLock lock;
    if (!IsLiveDataObj(refnum))
        return kErrRefnum;
    // The object is released first; a release that fails is reported, and
    // the refnum is closed all the same.
    int32_t result = Guarded([&] {
        (*refnum)->instList.reset();
        return 0;
    });
    StorageRemoveChild((*refnum)->owner, refnum);
    DisposeDataObjHandle(&refnum);
    try {
        CountDown();
    } catch (...) {
    }
    return result;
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
