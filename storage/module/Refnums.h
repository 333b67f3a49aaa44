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

// Results of the exports.
inline constexpr int32_t kErrGeneric = -2500;
inline constexpr int32_t kWarnNotOne = 2552;
inline constexpr int32_t kErrRefnum = -2553;
inline constexpr int32_t kErrType = -2554;
inline constexpr int32_t kErrBusy = -2556;
inline constexpr int32_t kErrConnected = -2559;
inline constexpr int32_t kErrNoEnvironment = -2560;
inline constexpr int32_t kErrMissingProperty = -2563;
inline constexpr int32_t kErrArgument = -2566;
inline constexpr int32_t kErrNoHandle = -2568;
inline constexpr int32_t kErrNoObject = -2569;
inline constexpr int32_t kErrDirty = -2578;


bool IsLive(const void* handle); // DSCheckHandle accepts it
bool IsLiveDataObj(DataObjRefnum refnum);
bool IsLiveStorage(StorageRefnum refnum);
// Live and connected.
bool IsUsableStorage(StorageRefnum refnum);
// Live, with an instance list that holds exactly one object.
bool IsUsableDataObj(DataObjRefnum refnum);
// The object of a usable refnum (a new reference).
qx::stq::Object* RefnumObject(DataObjRefnum refnum);
// Drops the refnum's object; the handle stays. A release that fails is
// not reported: the reference is gone either way.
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
