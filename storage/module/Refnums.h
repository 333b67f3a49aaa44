// The two refnum records, the child lists of storages, and the functions
// that make, check, release and free refnums. Callers hold the module lock.
#pragma once

#include "InterfaceRef.h"
#include "stq_interface.h"
#include "zwrt_api.h"

#include <cstdint>

namespace zwstorage {

struct StorageBlock;

#pragma pack(push, 1)
struct DataObjBlock {
    qx::stq::InterfaceRef<qx::stq::InstList> instList; // holds exactly the refnum's object
    StorageBlock** owner;                                // not owned; NULL from OpenDataObj
    int32_t reserved;
    int32_t marker; // 1 once made
};
using DataObjRefnum = DataObjBlock**;

struct ChildListBlock {
    int32_t count;
    DataObjRefnum elements[1];
};
using ChildList = ChildListBlock**;

struct StorageBlock {
    qx::stq::InterfaceRef<qx::stq::Store> store; // NULL while not connected
    ChildList children;
    int32_t mode;
    int32_t serial;
    int32_t reserved;
    int32_t dirty;
};
using StorageRefnum = StorageBlock**;

// A one-dimensional HostArrayHandle of handles.
struct HandleArrayBlock {
    int32_t count;
    HostHandle elements[1];
};
using HandleArray = HandleArrayBlock**;
using RefnumArrayBlock = HandleArrayBlock;
using RefnumArray = HandleArrayBlock**;
#pragma pack(pop)

static_assert(sizeof(DataObjBlock) == 16 && sizeof(StorageBlock) == 24);

enum : int32_t {
    kErrGeneric = -2500,
    kErrRefnum = -2553,
    kErrBusy = -2556,
    kErrArgument = -2566,
    kErrNoHandle = -2568,
};

bool IsLive(HostHandle handle); // DSCheckHandle accepts it
bool IsLiveDataObj(DataObjRefnum refnum);
bool IsLiveStorage(StorageRefnum refnum);
// Live, with an instance list that holds exactly one object.
bool IsUsableDataObj(DataObjRefnum refnum);
// The object of a usable refnum (a new reference).
qx::stq::Object* RefnumObject(DataObjRefnum refnum);
// Drops the refnum's object; the handle stays.
void ReleaseObject(DataObjRefnum refnum);

// Lists a storage handle as a live storage refnum / forgets it.
void TrackStorage(StorageRefnum refnum);
void ForgetStorage(StorageRefnum refnum);

int32_t NewDataObjHandle(DataObjRefnum* out);
int32_t MakeDataObjRefnum(qx::stq::Object* object, StorageRefnum storage, DataObjRefnum* out);
int32_t MakeEmptyDataObjRefnum(StorageRefnum storage, DataObjRefnum* out);
int32_t DisposeDataObjHandle(DataObjRefnum* refnum);
int32_t DisposeRefnumArray(RefnumArray* array);
int32_t DisposeHandleArray(HandleArray* array);
int32_t DisposeChildList(ChildList* list);
int32_t DisposeStorageHandle(StorageRefnum* refnum);

int32_t StorageAddChild(StorageRefnum storage, DataObjRefnum child);
int32_t StorageRemoveChild(StorageRefnum storage, DataObjRefnum child);

} // namespace zwstorage
