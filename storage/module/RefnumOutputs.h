// The refnum outputs of the exports: arrays of refnums for the objects of
// a list, single refnums for new objects, and their failure forms. Callers
// hold the module lock, except where stated.
#pragma once

#include "ExportFrame.h"
#include "Refnums.h"

#include <cstdint>

namespace zwstorage {

// Refnums under the storage for the objects of the list, in a new array
// that replaces the one in out. Once the list's count is known, the array in
// out is released (its refnums freed and counted down) and *replaced, when
// given, becomes true; the new array is made after that (one that cannot be
// made ends the work with -2568). The first refnum that cannot be made ends
// the filling with its result.
int32_t FillRefnumArray(qx::stq::InstList* objects, StorageRefnum storage, RefnumArray* out,
                        bool* replaced = nullptr);

// Takes the module lock: out becomes a new empty array (count 0, one zero
// word). With disposeOld the refnums of the array in out (when live) are
// freed and counted down first; without, that array is left as it is.
void WriteEmptyRefnumArray(RefnumArray* out, bool disposeOld = true);

// Takes the module lock: out becomes an empty refnum, registered with the
// storage when the storage is live.
void WriteEmptyRefnum(StorageRefnum storage, DataObjRefnum* out);

// Sets the new object's "name" to the empty text and hands out a refnum
// for it under the storage. An object that cannot be handed out is deleted
// again with remove(), so that a retry leaves no duplicate; the storage is
// then marked changed, as after any deletion.
template <typename Remove>
void HandOutNewObject(qx::stq::Object* object, StorageRefnum storage, DataObjRefnum* out, Remove remove)
{
    try {
        Ref<qx::stq::ExtendedObject> x(ExtendedOf(object));
        x->setText(vrk::WString(L"name"), vrk::WString());
        Check(MakeDataObjRefnum(object, storage, out));
    } catch (...) {
        try {
            remove();
        } catch (...) {
        }
        if (IsLiveStorage(storage))
            (*storage)->dirty = 1;
        throw;
    }
}

} // namespace zwstorage
