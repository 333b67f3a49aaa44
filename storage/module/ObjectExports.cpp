// The data-object exports that read and write references, create and
// delete objects, and tell what a refnum is.
#include "EngineText.h"
#include "ErrorMaps.h"
#include "ExportFrame.h"
#include "ModuleState.h"
#include "StqLibrary.h"
#include "RefnumOutputs.h"

using namespace zwstorage;
using qx::stq::ExtendedObject;
using qx::stq::InstList;
using qx::stq::Object;
using qx::stq::Schema;
using qx::stq::Store;
using qx::stq::Type;

extern "C" int32_t OpenStorage(int32_t, StorageRefnum* out);

namespace {

// The values must stay contiguous: GetDataObj accepts the range from kTypeName to kBaseTypeName,
// and TextOf takes whatever is neither kKey nor kTypeName for the base type's name.
enum Selector : int32_t {
    kTypeName = 0x10,
    kKey = 0x11,
    kStorage = 0x12,
    kBaseTypeName = 0x13,
};

StorageRefnum OwnerOf(DataObjRefnum refnum)
{
    return (*refnum)->owner;
}

// Marks the storage changed (an object of it was deleted) and removes the
// refnum from its child list; the handle stays until it is closed.
int32_t Forget(DataObjRefnum refnum)
{
    StorageRefnum owner = OwnerOf(refnum);
    if (IsLiveStorage(owner))
        (*owner)->dirty = 1;
    return StorageRemoveChild(owner, refnum);
}

Type* TypeOf(Object* object)
{
    Ref<Store> store(Required(object->store()));
    Ref<Schema> schema(Required(store->schema()));
    return Required(schema->typeOf(object));
}

// The key needs no type, so it is answered before the type is looked up. For a type without a
// base, a null base and a thrown -1800 both end as kErrGeneric, since GetDataObj runs without a
// map of its own.
vrk::WString TextOf(Object* object, int32_t selector)
{
    if (selector == kKey)
        return object->key();
    Ref<Type> type(TypeOf(object));
    if (selector == kTypeName)
        return type->name();
    Ref<Type> base(Required(type->base()));
    return base->name();
}

} // namespace

extern "C" int32_t DataObjGetRef(DataObjRefnum refnum, HostStringHandle name, RefnumArray* out,
                                 HostStringHandle* errorText)
{
    if (!out)
        return WriteErrorText(errorText, "Get property (ref)", kErrArgument);
    int32_t result = DataObjFrame(refnum, {name}, ErrorMap{maps::kRead}, [&](Object* object) {
        Ref<ExtendedObject> x(ExtendedOf(object));
        Ref<InstList> targets(Required(x->instances(WideOf(name))));
        Check(FillRefnumArray(targets.get(), OwnerOf(refnum), out));
        // A reference that names no object is a warning.
        return (**out)->count == 0 ? kWarnNotOne : 0;
    });
    // The empty-reference warning is not 0 either, so it also takes the path below: an empty array
    // and the operation's name in the error text.
    if (result == 0)
        return 0;
    WriteEmptyRefnumArray(out);
    return WriteErrorText(errorText, "Get property (ref)", result);
}

extern "C" int32_t DataObjSetRef(DataObjRefnum refnum, HostStringHandle name, RefnumArray* targets,
                                 HostStringHandle* errorText)
{
    // A null pointer is turned into a null array here, so that it reaches the frame's handle check
    // instead of being dereferenced.
    const void* array = targets ? *targets : nullptr;
    int32_t result = DataObjFrame(refnum, {name, array}, ErrorMap{maps::kReferenceWrite}, [&](Object* object) {
        Ref<ExtendedObject> x(ExtendedOf(object));
        vrk::WString wide = WideOf(name);
        // The list is built first and handed over in one call, so a failure in the loop changes no
        // reference. An empty array hands over an empty list.
        Ref<InstList> list(Required(qx::stq::stqCreateInstList()));
        RefnumArray given = *targets;
        for (int32_t i = 0; i < (*given)->count; ++i) {
            auto element = reinterpret_cast<DataObjRefnum>((*given)->elements[i]);
            // What is not a usable refnum is left out.
            if (!IsUsableDataObj(element))
                continue;
            Ref<Object> target(Required(RefnumObject(element)));
            list->insert(target.get());
        }
        x->setReferences(wide, list.get());
        return 0;
    });
    return result != 0 ? WriteErrorText(errorText, "Set property (ref)", result) : 0;
}

extern "C" int32_t DataObjCreateChild(DataObjRefnum refnum, HostStringHandle relation, DataObjRefnum* out,
                                      HostStringHandle typeName, HostStringHandle* errorText)
{
    if (!out)
        return WriteErrorText(errorText, "Create child object", kErrArgument);
    int32_t result = DataObjFrame(refnum, {relation, typeName}, ErrorMap{maps::kStructure}, [&](Object* object) {
        vrk::WString rel = WideOf(relation);
        vrk::WString type = WideOf(typeName);
        Ref<Object> child;
        // With an empty type name only the relation is passed; otherwise the name is resolved in
        // the schema of the object's own store.
        if (type.empty()) {
            child = Required(object->createChild(rel));
        } else {
            Ref<Store> store(Required(object->store()));
            Ref<Schema> schema(Required(store->schema()));
            Ref<Type> childType(Required(schema->typeByName(type)));
            child = Required(object->createChildOfType(rel, childType.get()));
        }
        // The callback is the undo step: it removes the new child from its parent by the same
        // relation. It captures locals by reference, so it may run only during this call.
        HandOutNewObject(child.get(), OwnerOf(refnum), out, [&] { object->deleteChild(rel, child.get()); });
        return 0;
    });
    if (result == 0)
        return 0;
    {
        // The frame's lock has ended, so the lock is taken again before the refnum is looked at.
        // The refnum may be the very thing that failed, so its owner is read only if it is live.
        ModuleLock lock;
        WriteEmptyRefnum(IsLiveDataObj(refnum) ? OwnerOf(refnum) : nullptr, out);
    }
    return WriteErrorText(errorText, "Create child object", result);
}

extern "C" int32_t DataObjDel(DataObjRefnum refnum, HostStringHandle* errorText)
{
    int32_t result = DataObjFrame(refnum, {}, ErrorMap{maps::kStructure}, [&](Object* object) {
        // Deletion comes first: if it throws, Forget is not reached, so the storage is not marked
        // changed and the refnum stays in the child list.
        object->deleteObject();
        return Forget(refnum);
    });
    return result != 0 ? WriteErrorText(errorText, "DeleteObject", result) : 0;
}

extern "C" int32_t DataObjDelChild(DataObjRefnum refnum, DataObjRefnum child, HostStringHandle relation,
                                   HostStringHandle* errorText)
{
    int32_t result = DataObjFrame(refnum, {}, ErrorMap{maps::kStructure}, [&](Object* parent) {
        // The child is checked inside the work, after refnum, and either one being unusable gives
        // kErrRefnum. The storage marked changed is the child's own, as Forget reads it from
        // child.
        if (!IsUsableDataObj(child))
            return kErrRefnum;
        Ref<Object> object(Required(RefnumObject(child)));
        // A relation that is not a live text reads as the empty one.
        parent->deleteChild(WideOf(relation), object.get());
        return Forget(child);
    });
    return result != 0 ? WriteErrorText(errorText, "DeleteChildObject", result) : 0;
}

extern "C" int32_t GetDataObj(DataObjRefnum refnum, int32_t, int32_t selector, void* out)
{
    // The bounds are 0x10 and 0x13, so 0x14 gives kErrGeneric, even when out is null.
    if (selector < kTypeName || selector > kBaseTypeName)
        return kErrGeneric;
    if (!out)
        return kErrArgument;
    ModuleLock lock;
    return Guarded([&] {
        if (!IsUsableDataObj(refnum)) {
            // The result of OpenStorage is dropped; the caller still gets kErrRefnum.
            if (selector == kStorage)
                OpenStorage(0, static_cast<StorageRefnum*>(out));
            return kErrRefnum;
        }
        if (selector == kStorage) {
            // The same handle as the owning storage: it is closed once, so
            // it is counted once.
            *static_cast<StorageRefnum*>(out) = OwnerOf(refnum);
            return 0;
        }
        Ref<Object> object(Required(RefnumObject(refnum)));
        // Fetched before out is touched, so a failed lookup leaves the caller's text as it was.
        vrk::WString text = TextOf(object.get(), selector);
        auto* text_out = static_cast<HostStringHandle*>(out);
        if (!EnsureText(text_out))
            return kErrGeneric;
        StoreText(text, *text_out);
        return 0;
    });
}
