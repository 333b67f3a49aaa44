// zwStorage.dll through its exports, over the storage-interface double
// behaving as a store; this executable is the engine. Every case ends with
// nothing left: no refnum counted, no object of the double, no handle or
// block of the engine and no block of the allocator library.
#pragma once

#include "storage_test_support.h"
#include "zwrt_api.h"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace storagetest {

using Refnum = void*;

extern "C" {
typedef int32_t (*OpenFn)(int32_t, Refnum* out);
typedef int32_t (*CloseFn)(Refnum refnum);
typedef int32_t (*PropsFn)(Refnum refnum, int32_t, int32_t selector, void* out);
typedef int32_t (*ConnectFn)(Refnum refnum, HostStringHandle location, HostStringHandle storeType, int32_t mode,
                             int32_t create, HostStringHandle* errorText);
typedef int32_t (*StorageOpFn)(Refnum refnum, HostStringHandle* errorText);
typedef int32_t (*QueryFn)(Refnum refnum, HostStringHandle text, HostHandle* out, HostStringHandle* errorText);
typedef int32_t (*ListFn)(Refnum refnum, HostHandle* out, HostStringHandle* errorText);
typedef int32_t (*MakeFn)(Refnum refnum, HostStringHandle text, Refnum* out, HostStringHandle* errorText);
typedef int32_t (*GetPropertyFn)(Refnum refnum, HostStringHandle name, int32_t* type, HostHandle* value,
                                 HostStringHandle* errorText);
typedef int32_t (*SetPropertyFn)(Refnum refnum, HostStringHandle name, HostHandle value, int32_t type,
                                 int32_t create, HostStringHandle* errorText);
typedef int32_t (*GetArrayFn)(Refnum refnum, HostStringHandle name, int32_t* type, HostHandle* value,
                              uint32_t* start, uint32_t* count, HostStringHandle* errorText);
typedef int32_t (*SetArrayFn)(Refnum refnum, HostStringHandle name, int32_t type, HostHandle value, int32_t* index,
                              int32_t mode, int32_t* newCount, HostStringHandle* errorText);
typedef int32_t (*GetRefFn)(Refnum refnum, HostStringHandle name, HostHandle* out, HostStringHandle* errorText);
typedef int32_t (*SetRefFn)(Refnum refnum, HostStringHandle name, HostHandle* targets, HostStringHandle* errorText);
typedef int32_t (*CreateChildFn)(Refnum refnum, HostStringHandle relation, Refnum* out, HostStringHandle typeName,
                                 HostStringHandle* errorText);
typedef int32_t (*DelFn)(Refnum refnum, HostStringHandle* errorText);
typedef int32_t (*DelChildFn)(Refnum refnum, Refnum child, HostStringHandle relation, HostStringHandle* errorText);
typedef int32_t (*GetDataObjFn)(Refnum refnum, int32_t, int32_t selector, void* out);
typedef int32_t (*CountFn)();
typedef int32_t (*NoOpFn)(int32_t, int32_t, int32_t);
}

struct Exports {
    explicit Exports(HMODULE m);
    OpenFn OpenStorage, OpenDataObj;
    CloseFn CloseStorage, CloseDataObj;
    PropsFn GetStorageProps;
    NoOpFn SetStorageProps;
    ConnectFn StorageConnect;
    StorageOpFn StorageDisconnect, StorageCommitTransaction, DataObjDel;
    QueryFn StorageQuery;
    ListFn StorageGetObjectTypes;
    QueryFn StorageGetPropertyTypes;
    MakeFn StorageCreateObject, StorageGetObjectFromKey;
    GetPropertyFn DataObjGetProperty;
    SetPropertyFn DataObjSetProperty;
    GetArrayFn DataObjGetArray;
    SetArrayFn DataObjSetArray;
    GetRefFn DataObjGetRef;
    SetRefFn DataObjSetRef;
    CreateChildFn DataObjCreateChild;
    DelChildFn DataObjDelChild;
    GetDataObjFn GetDataObj;
    CountFn getStqRefCount;
};

using Bytes = std::vector<uint8_t>;

// A record list that the library hands out: int32 n, then n packed records
// of size bytes with string handles at the offsets and, for property types,
// an array of strings.
struct RecordListLayout {
    int32_t size;
    std::vector<int32_t> strings;
    int32_t stringArray = -1; // offset, or -1 for none
};
inline const RecordListLayout kStoreTypeList{18, {0, 4, 8, 12}};
inline const RecordListLayout kObjectTypeList{9, {0, 4}};
inline const RecordListLayout kPropertyTypeList{24, {0, 4, 8}, 20};

class StoreTest : public ::testing::Test {
protected:
    StoreTest();
    void SetUp() override;
    void TearDown() override;

    // ---- Engine data made by the test; freed when the case ends.
    HostStringHandle Str(const std::string& text);
    // A value handle: int32 byte count, the bytes, one spare zero byte.
    HostHandle Value(const Bytes& data);
    HostHandle Value(const Bytes& data, int32_t statedCount);
    // A one-dimensional array of the handles.
    HostHandle ArrayOf(const std::vector<HostHandle>& elements);
    HostHandle TextArray(const std::vector<std::string>& texts);
    // The numeric run of DataObjSetArray: one value holding the data.
    HostHandle Run(const Bytes& data) { return ArrayOf({Value(data)}); }
    // Handles the library handed out, freed at the end with their elements.
    void OwnArray(HostHandle array) { arrays_.push_back(array); }
    void OwnHandle(HostHandle h) { handles_.push_back(h); }
    // A record list handed out by the library, freed at the end as the
    // engine would: every record's strings and array, then the list.
    void OwnRecordList(HostHandle list, const RecordListLayout& layout);

    // ---- Reading what the library wrote.
    static std::string StrOf(HostStringHandle text);
    static std::string StrOf(HostHandle text) { return StrOf(reinterpret_cast<HostStringHandle>(text)); }
    static int32_t CountOf(HostHandle array) { return *static_cast<int32_t*>(*array); }
    static HostHandle ElementOf(HostHandle array, int32_t i) { return static_cast<HostHandle*>(*array)[1 + i]; }
    // The handle at a byte offset of a block (records are packed).
    static HostHandle HandleAt(HostHandle block, int32_t offset);
    // The data bytes of a value handle (as many as its count says).
    static Bytes BytesOf(HostHandle value);
    // The error text written by the last failing call.
    std::string Err() const { return err_ ? StrOf(err_) : std::string("<none>"); }
    HostStringHandle* ErrOut() { return &err_; }

    // ---- Storages and objects.
    // An open storage refnum connected to the location (created when asked).
    Refnum Connected(const std::string& location, int32_t create = 1, int32_t mode = 0);
    Refnum NewObject(Refnum storage, const std::string& type = "Sample");
    void Close(Refnum storage) { EXPECT_EQ(x_->CloseStorage(storage), 0); }
    void CloseObj(Refnum refnum) { EXPECT_EQ(x_->CloseDataObj(refnum), 0); }
    // Frees a refnum array handed out by the library and closes its refnums.
    void CloseArray(HostHandle array);
    // The key of the object of a usable refnum.
    std::string KeyOf(Refnum refnum);

    int32_t OpenCount() const { return x_->getStqRefCount(); }
    StqDouble& Stq() { return *stq_; }
    Exports& X() { return *x_; }

    EngineDouble engine_;

private:
    ScopedRegistryValue binDir_, icuDir_;
    HMODULE stqModule_ = nullptr, module_ = nullptr;
    std::optional<StqDouble> stq_;
    std::optional<Exports> x_;
    std::vector<HostHandle> handles_, arrays_;
    HostStringHandle err_ = nullptr;
    int32_t handleBase_ = 0, pointerBase_ = 0, blockBase_ = 0;
};

// A case with a connected storage "lab" and one object of it, closed when
// the case ends.
class StoredObjectTest : public StoreTest {
protected:
    void SetUp() override;
    void TearDown() override;
    Refnum storage_ = nullptr, object_ = nullptr;
};

// The bytes of a little-endian value.
template <typename T>
Bytes LE(T v)
{
    Bytes b(sizeof v);
    std::memcpy(b.data(), &v, sizeof v);
    return b;
}

} // namespace storagetest
