/*
 * Fills refnum arrays from an instance list and writes the empty forms of the refnum outputs,
 * using the make and dispose functions of Refnums. FillRefnumArray relies on the caller's module
 * lock, while the two empty writers take it themselves.
 */
#include "RefnumOutputs.h"

#include "ModuleState.h"

namespace zwstorage {

int32_t FillRefnumArray(qx::stq::InstList* objects, StorageRefnum storage, RefnumArray* out, bool* replaced)
{
    const int32_t n = objects->count();
    DisposeRefnumArray(out);
    *out = nullptr;
    if (replaced)
        *replaced = true;
    auto array = reinterpret_cast<RefnumArray>(NewCountedBlock(n, 4, kErrNoHandle));
    *out = array;
    // The count covers slot i before it is filled: a failure at i = 2 leaves a count of 3, with
    // the first two refnums within reach of a later disposal.
    for (int32_t i = 0; i < n; ++i) {
        (*array)->count = i + 1;
        Ref<qx::stq::Unknown> item(Required(objects->item(i)));
        auto* element = reinterpret_cast<DataObjRefnum*>(&(*array)->elements[i]);
        if (int32_t r = MakeDataObjRefnum(static_cast<qx::stq::Object*>(item.get()), storage, element))
            return r;
    }
    return 0;
}

void WriteEmptyRefnumArray(RefnumArray* out, bool disposeOld)
{
    ModuleLock lock;
    if (disposeOld)
        DisposeRefnumArray(out);
    *out = reinterpret_cast<RefnumArray>(DSNewHClr(8));
}

void WriteEmptyRefnum(StorageRefnum storage, DataObjRefnum* out)
{
    ModuleLock lock;
    MakeEmptyDataObjRefnum(IsLiveStorage(storage) ? storage : nullptr, out);
}

} // namespace zwstorage
