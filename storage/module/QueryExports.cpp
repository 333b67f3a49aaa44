// The storage exports that query a connected store, list its schema and
// create or find objects in it.
#include "EngineText.h"
#include "ErrorMaps.h"
#include "ExportFrame.h"
#include "ModuleState.h"
#include "RecordLists.h"
#include "Refnums.h"
#include "StqLibrary.h"
#include "RefnumOutputs.h"

#include <vector>

using namespace zwstorage;
using qx::stq::Definition;
using qx::stq::ExtendedObject;
using qx::stq::InstList;
using qx::stq::Object;
using qx::stq::Schema;
using qx::stq::Store;
using qx::stq::Type;
using qx::stq::ValueContainer;

namespace {

constexpr int32_t kReferenceCode = 40;
constexpr int32_t kListedTextCode = 24;
constexpr int32_t kNoBase = -1800;

// A failure form that replaces a record list by an empty one.
void WriteEmptyList(HostHandle* out, const RecordLayout& layout)
{
    ModuleLock lock;
    // Whatever out holds must be a list of this layout or not live, since its handles are found by
    // the layout. The new block has room for the count and one record: 9 + 4 = 13 bytes for object
    // types.
    FreeRecordList(*out, layout);
    *out = DSNewHClr(layout.size + 4);
}

// Each record holds the type's name at 0, its base's name at 4 and, at 8, a byte that is 1 when
// the type counts as its own base.
HostHandle BuildObjectTypeList(Store* store)
{
    Ref<Schema> schema(Required(store->schema()));
    Ref<InstList> types(Required(schema->types()));
    const int32_t n = types->count();
    RecordList list(kObjectTypeRecord, n);
    for (int32_t i = 0; i < n; ++i) {
        // The record is counted before it is filled; if a later step throws, the list's destructor
        // frees what is set and skips handles still null.
        int32_t record = list.add();
        Ref<Type> type(static_cast<Type*>(Required(types->item(i))));
        auto name = NewText(type->name());
        list.setHandle(record, 0, name);
        // A storage-interface error other than kNoBase leaves the byte 0, and the listing goes on.
        // A null base raises ExportFailure, which is not caught here and ends the whole list.
        try {
            Ref<Type> base(Required(type->base()));
            auto baseName = NewText(base->name());
            list.setHandle(record, 4, baseName);
            list.setByte(record, 8, LStrCmp(*name, *baseName) == 0 ? 1 : 0);
        } catch (const qx::stq::Exception& e) {
            // A type without a base is its own base.
            if (e.code == kNoBase)
                list.setByte(record, 8, 1);
        }
    }
    return list.release();
}

// The allowed texts of a listed-text property as a new string array.
HandleArray AllowedTexts(Type* type, const vrk::WString& property)
{
    Ref<ValueContainer> allowed(Required(type->allowedTexts(property)));
    const int32_t m = allowed->count();
    auto array = reinterpret_cast<HandleArray>(NewCountedBlock(m, 4, kErrGeneric));
    try {
        // With no allowed texts the pointer is not asked for, so a null one fails only when the
        // count is above 0. The array's count is raised after each stored element, so that on a
        // throw DisposeHandleArray sees just the texts made so far.
        const vrk::WString* texts = m > 0 ? Required(allowed->texts()) : nullptr;
        for (int32_t j = 0; j < m; ++j) {
            (*array)->elements[j] = reinterpret_cast<HostHandle>(NewText(texts[j]));
            (*array)->count = j + 1;
        }
    } catch (...) {
        DisposeHandleArray(&array);
        throw;
    }
    return array;
}

// Each record holds the property's name at 0, its attribute at 4, the referenced type's name at 8,
// the definition's second value at 12, its type code at 16 and the allowed texts at 20. Offsets 8
// and 20 stay null unless the property is a reference or a listed text.
HostHandle BuildPropertyTypeList(Store* store, const vrk::WString& typeName)
{
    Ref<Schema> schema(Required(store->schema()));
    Ref<Type> type(Required(schema->typeByName(typeName)));
    Ref<ValueContainer> names(Required(type->propertyNames()));
    const vrk::WString* properties = names->texts();
    const int32_t n = names->count();
    if (n > 0 && !properties)
        throw ExportFailure{kErrGeneric};
    RecordList list(kPropertyTypeRecord, n);
    for (int32_t i = 0; i < n; ++i) {
        const vrk::WString& p = properties[i];
        int32_t record = list.add();
        list.setHandle(record, 0, NewText(p));
        Ref<Definition> definition(Required(type->definition(p)));
        const int32_t code = definition->typeCode();
        int32_t first = 0, second = 0;
        definition->values(&first, &second);
        list.setInt32(record, 12, second);
        list.setInt32(record, 16, code);
        list.setHandle(record, 4, NewText(type->attribute(p)));
        // This test asks the type for the code, while the stored code and the listed-text test use
        // the definition's.
        if (type->typeCode(p) == kReferenceCode) {
            Ref<Type> referenced(Required(type->referencedType(p)));
            list.setHandle(record, 8, NewText(referenced->name()));
        }
        if (code == kListedTextCode)
            list.setHandle(record, 20, AllowedTexts(type.get(), p));
    }
    return list.release();
}

} // namespace

extern "C" int32_t StorageQuery(StorageRefnum refnum, HostStringHandle query, RefnumArray* out,
                                HostStringHandle* errorText)
{
    if (!out)
        return WriteErrorText(errorText, "Storage query", kErrArgument);
    bool replaced = false;
    int32_t result = StorageFrame(refnum, {query}, ErrorMap{maps::kQuery}, [&](Store* store) {
        // Deleting an object through its refnum sets dirty, and queries are refused while it is 1.
        if ((*refnum)->dirty == 1)
            return kErrDirty;
        Ref<ExtendedObject> x(ExtendedOf(store));
        Ref<InstList> found(Required(x->instances(WideOf(query))));
        return FillRefnumArray(found.get(), refnum, out, &replaced);
    });
    if (result == 0)
        return 0;
    // A query that failed before it had an answer leaves the caller's array
    // (and its refnums) alone; an array made here goes with its refnums.
    WriteEmptyRefnumArray(out, replaced);
    return WriteErrorText(errorText, "Storage query", result);
}

namespace {

// The frame of the exports that hand out a record list: the list that
// build(store) makes replaces the one in out; on a failure out becomes an
// empty list.
template <typename Build>
int32_t HandOutList(StorageRefnum refnum, std::initializer_list<const void*> handles, HostHandle* out,
                    const RecordLayout& layout, const char* operation, HostStringHandle* errorText, Build build)
{
    if (!out)
        return WriteErrorText(errorText, operation, kErrArgument);
    int32_t result = StorageFrame(refnum, handles, kDefaultMap, [&](Store* store) {
        // The new list is complete before the old one is freed. If build throws, out still holds
        // the old list, and WriteEmptyList frees it after the frame.
        HostHandle list = build(store);
        FreeRecordList(*out, layout);
        *out = list;
        return 0;
    });
    if (result == 0)
        return 0;
    WriteEmptyList(out, layout);
    return WriteErrorText(errorText, operation, result);
}

} // namespace

extern "C" int32_t StorageGetObjectTypes(StorageRefnum refnum, HostHandle* out, HostStringHandle* errorText)
{
    return HandOutList(refnum, {}, out, kObjectTypeRecord, "Get object types", errorText, BuildObjectTypeList);
}

extern "C" int32_t StorageGetPropertyTypes(StorageRefnum refnum, HostStringHandle typeName, HostHandle* out,
                                           HostStringHandle* errorText)
{
    // The name is converted inside the build callback, after the frame has found the handle live
    // and where the guard turns a failed conversion into -2500.
    return HandOutList(refnum, {typeName}, out, kPropertyTypeRecord, "List properties", errorText,
                       [&](Store* store) { return BuildPropertyTypeList(store, WideOf(typeName)); });
}

extern "C" int32_t StorageCreateObject(StorageRefnum refnum, HostStringHandle typeName, DataObjRefnum* out,
                                       HostStringHandle* errorText)
{
    if (!out)
        return WriteErrorText(errorText, "Storage query", kErrArgument);
    int32_t result = StorageFrame(refnum, {typeName}, ErrorMap{maps::kStructure}, [&](Store* store) {
        Ref<Object> object(Required(store->createObject(WideOf(typeName))));
        // The callback is the way to take the new object back out of the store; the Ref it
        // captures outlives the call.
        HandOutNewObject(object.get(), refnum, out, [&] { object->deleteObject(); });
        return 0;
    });
    if (result == 0)
        return 0;
    WriteEmptyRefnum(refnum, out);
    return WriteErrorText(errorText, "Storage query", result);
}

extern "C" int32_t StorageGetObjectFromKey(StorageRefnum refnum, HostStringHandle key, DataObjRefnum* out,
                                           HostStringHandle* errorText)
{
    if (!out)
        return WriteErrorText(errorText, "ID to refnum", kErrArgument);
    // A missing key can show in two ways: a thrown -1303 becomes -2569 through the map, and a null
    // object ends the work with kErrNoObject.
    int32_t result = StorageFrame(refnum, {key}, ErrorMap{maps::kFromKey}, [&](Store* store) {
        // A store that answers with no object has none of that key.
        Ref<Object> object(Required(store->objectFromKey(WideOf(key)), kErrNoObject));
        // The object was in the store before, so no undo step goes with it, unlike in
        // StorageCreateObject.
        return MakeDataObjRefnum(object.get(), refnum, out);
    });
    if (result == 0)
        return 0;
    WriteEmptyRefnum(refnum, out);
    return WriteErrorText(errorText, "ID to refnum", result);
}
