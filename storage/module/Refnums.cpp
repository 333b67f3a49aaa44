#include "Refnums.h"

#include "ModuleState.h"
#include "StqLibrary.h"

#include <cstring>

namespace zwstorage {

namespace {

HostHandle AsHandle(void* handle)
{
    return static_cast<HostHandle>(handle);
}

// Runs dispose(element) on each element of a live list of handles that
// accepts(element), in order, then frees the list. An element that fails
// does not stop the others: the first non-zero result is returned.
template <typename Block, typename Accepts, typename Dispose>
int32_t DisposeList(Block** list, Accepts accepts, Dispose dispose)
{
    if (!IsLive(list))
        return 0;
    int32_t first = 0;
    for (int32_t i = 0; i < (*list)->count; ++i) {
        auto element = (*list)->elements[i];
        if (!element || !accepts(element))
            continue;
        int32_t r = dispose(element);
        if (first == 0)
            first = r;
    }
    int32_t r = DSDisposeHandle(AsHandle(list));
    return first != 0 ? first : r;
}

// Frees a refnum made part-way and counts it down again.
void UndoDataObj(DataObjRefnum* out)
{
    DisposeDataObjHandle(out);
    *out = nullptr;
    CountDown();
}

} // namespace

bool IsLive(const void* handle)
{
    return DSCheckHandle(static_cast<HostHandle>(const_cast<void*>(handle))) == 0;
}

bool IsLiveDataObj(DataObjRefnum refnum)
{
    return refnum && State().liveDataObjs.count(refnum) && IsLive(AsHandle(refnum));
}

bool IsLiveStorage(StorageRefnum refnum)
{
    return refnum && State().liveStorages.count(refnum) && IsLive(AsHandle(refnum));
}

bool IsUsableStorage(StorageRefnum refnum)
{
    return IsLiveStorage(refnum) && (*refnum)->store;
}

bool IsUsableDataObj(DataObjRefnum refnum)
{
    return IsLiveDataObj(refnum) && (*refnum)->instList && (*refnum)->instList->count() == 1;
}

qx::stq::Object* RefnumObject(DataObjRefnum refnum)
{
    return static_cast<qx::stq::Object*>((*refnum)->instList->item(0));
}

void ReleaseObject(DataObjRefnum refnum)
{
    try {
        (*refnum)->instList.reset();
    } catch (...) {
    }
}

void TrackStorage(StorageRefnum refnum)
{
    State().liveStorages.insert(refnum);
}

void ForgetStorage(StorageRefnum refnum)
{
    State().liveStorages.erase(refnum);
}

int32_t NewDataObjHandle(DataObjRefnum* out)
{
    *out = reinterpret_cast<DataObjRefnum>(DSNewHClr(sizeof(DataObjBlock)));
    if (!IsLive(AsHandle(*out)))
        return kErrNoHandle;
    try {
        State().liveDataObjs.insert(*out);
    } catch (...) {
        DSDisposeHandle(AsHandle(*out));
        *out = nullptr;
        return kErrNoHandle;
    }
    (**out)->marker = 1;
    ++State().openCount;
    return 0;
}

int32_t MakeDataObjRefnum(qx::stq::Object* object, StorageRefnum storage, DataObjRefnum* out)
{
    int32_t r = NewDataObjHandle(out);
    if (r != 0)
        return r;
    try {
        qx::stq::InstList* list = qx::stq::stqCreateInstList();
        (**out)->instList = list;
        list->insert(object);
        list->inserted();
    } catch (...) {
        UndoDataObj(out);
        throw;
    }
    (**out)->owner = storage;
    r = StorageAddChild(storage, *out);
    if (r != 0)
        UndoDataObj(out);
    return r;
}

int32_t MakeEmptyDataObjRefnum(StorageRefnum storage, DataObjRefnum* out)
{
    int32_t r = NewDataObjHandle(out);
    if (r != 0)
        return r;
    (**out)->owner = storage;
    r = StorageAddChild(storage, *out);
    if (r != 0)
        UndoDataObj(out);
    return r;
}

int32_t DisposeDataObjHandle(DataObjRefnum* refnum)
{
    DataObjRefnum h = *refnum;
    if (!IsLiveDataObj(h))
        return 0;
    ReleaseObject(h);
    (*h)->owner = nullptr;
    State().liveDataObjs.erase(h);
    return DSDisposeHandle(AsHandle(h));
}

int32_t DisposeRefnumArray(RefnumArray* array)
{
    return DisposeList(
        *array, [](HostHandle e) { return IsLiveDataObj(reinterpret_cast<DataObjRefnum>(e)); },
        [](HostHandle e) {
            auto element = reinterpret_cast<DataObjRefnum>(e);
            StorageRemoveChild((*element)->owner, element);
            int32_t r = DisposeDataObjHandle(&element);
            // Freed here, never to be closed: counted down so that the count
            // returns to 0 once everything else is closed.
            if (r == 0)
                CountDown();
            return r;
        });
}

int32_t DisposeHandleArray(HandleArray* array)
{
    return DisposeList(*array, IsLive, DSDisposeHandle);
}

int32_t DisposeChildList(ChildList* list)
{
    return DisposeList(*list, IsLiveDataObj, [](DataObjRefnum entry) {
        ReleaseObject(entry);
        // The storage goes: its children must not point at it any more.
        (*entry)->owner = nullptr;
        return 0;
    });
}

int32_t DisposeStorageHandle(StorageRefnum* refnum)
{
    StorageRefnum h = *refnum;
    if (!IsLiveStorage(h))
        return 0;
    try {
        (*h)->store.reset();
    } catch (...) {
    }
    int32_t r = 0;
    if (IsLive((*h)->children)) {
        r = DisposeChildList(&(*h)->children);
        (*h)->children = nullptr;
    }
    ForgetStorage(h);
    int32_t freed = DSDisposeHandle(AsHandle(h));
    return r != 0 ? r : freed;
}

int32_t StorageAddChild(StorageRefnum storage, DataObjRefnum child)
{
    if (!IsLiveStorage(storage) || !IsLiveDataObj(child) || !IsLive(AsHandle((*storage)->children)))
        return 0;
    ChildList list = (*storage)->children;
    int32_t n = (*list)->count;
    if (DSSetHandleSize(AsHandle(list), 4 * (n + 1) + 8) != 0)
        return kErrGeneric;
    (*list)->elements[n] = child;
    (*list)->count = n + 1;
    return 0;
}

int32_t StorageRemoveChild(StorageRefnum storage, DataObjRefnum child)
{
    if (!IsLiveStorage(storage) || !IsLiveDataObj(child) || !IsLive((*storage)->children))
        return 0;
    ReleaseObject(child);
    // Compacted in place: removing never needs memory, so a refnum that is
    // about to be freed always leaves the list.
    ChildListBlock* list = *(*storage)->children;
    int32_t m = 0;
    for (int32_t i = 0; i < list->count; ++i) {
        if (list->elements[i] != child)
            list->elements[m++] = list->elements[i];
    }
    if (m == list->count)
        return 0;
    const int32_t n = list->count;
    for (int32_t i = m; i < n; ++i)
        list->elements[i] = nullptr;
    list->count = m;
    // One entry left: the list shrinks to keep one spare word. A shrink that
    // fails leaves a longer list that is just as valid.
    if (m > 0 && m == n - 1)
        (void)DSSetHandleSize(AsHandle((*storage)->children), 4 * m + 8);
    return 0;
}

} // namespace zwstorage
