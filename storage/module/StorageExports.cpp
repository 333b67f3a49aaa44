// The storage exports that open, connect, commit, disconnect and close a
// storage refnum and report its properties.
#include "EngineText.h"
#include "ErrorMaps.h"
#include "ExportFrame.h"
#include "ModuleState.h"
#include "RecordLists.h"
#include "Refnums.h"
#include "StqLibrary.h"

using namespace zwstorage;
using qx::stq::Environment;
using qx::stq::ExtendedObject;
using qx::stq::InstList;
using qx::stq::Object;
using qx::stq::Store;

// Declared ahead because CloseStorage calls both before they are defined.
extern "C" int32_t StorageCommitTransaction(StorageRefnum refnum, HostStringHandle* errorText);
extern "C" int32_t StorageDisconnect(StorageRefnum refnum, HostStringHandle* errorText);

namespace {

constexpr int32_t kEnvironmentFirst = 104;
constexpr int32_t kEnvironmentSecond = 4228928;

// GetStorageProps accepts the whole range from kLocation to kStoreTypes and sends a value without
// a case of its own to the store types, so the numbers must stay contiguous and a new one needs
// its own case.
enum Selector : int32_t {
    kLocation = 1,
    kStoreType = 2,
    kMode = 3,
    kChildCount = 4,
    kStoreTypes = 5,
};

// Ends a use of the library begun here.
void EndEnvironment()
{
    // The environment is released before the library is cleaned up, and a throw from the release
    // does not keep the cleanup from running.
    try {
        State().environment.reset();
    } catch (...) {
    }
    try {
        qx::stq::stqCleanup();
    } catch (...) {
    }
}

// Brings the environment up: the library is initialised and its
// environment taken. False (and nothing held) when either fails; a library
// initialised without an environment is cleaned up again.
bool InitEnvironment()
{
    if (!qx::stq::stqInit())
        return false;
    try {
        vrk::WString name;
        State().environment = qx::stq::stqGetEnvironment(kEnvironmentFirst, &name, kEnvironmentSecond);
        if (State().environment)
            return true;
    } catch (...) {
    }
    // Reached by a null environment as well as by a throw, so that the stqInit above is paired
    // with a stqCleanup.
    EndEnvironment();
    return false;
}

// Opens the store, or creates it when create is not 0, and only then changes the refnum. A failure
// before that point leaves the refnum as it was, with its old child list.
int32_t ConnectStorage(StorageRefnum refnum, HostStringHandle location, HostStringHandle storeType, int32_t mode,
                       int32_t create)
{
    ModuleLock lock;
    if (!IsLiveStorage(refnum))
        return kErrRefnum;
    if ((*refnum)->store)
        return kErrConnected;
    if (!IsLive(location) || !IsLive(storeType))
        return kErrArgument;
    // An open that found no environment leaves nothing to connect with.
    Environment* environment = State().environment.get();
    if (!environment)
        return kErrNoEnvironment;
    return Guarded(
        [&] {
            vrk::WString type = WideOf(storeType);
            vrk::WString where = WideOf(location);
            const vrk::WString kind(L"STQ");
            Ref<Store> store(Required(create != 0 ? environment->createStore(kind, type, where, 0)
                                                  : environment->openStore(kind, type, where, 0, 0)));
            // Twelve zeroed bytes hold the count, one entry and a spare word, the size that
            // StorageAddChild also gives a list of one (4 * 1 + 8). The list is made while the Ref
            // still owns the store, so a return here releases the store again.
            auto children = reinterpret_cast<ChildList>(DSNewHClr(12));
            if (!IsLive(children))
                return kErrNoHandle;
            // The list of an earlier connection goes; its refnums stay
            // counted but belong to no storage any more.
            DisposeChildList(&(*refnum)->children);
            (*refnum)->children = children;
            (*refnum)->store = store.detach();
            (*refnum)->mode = mode;
            (*refnum)->dirty = 0;
            return 0;
        },
        ErrorMap{maps::kConnect});
}

// Any selector but kLocation reads the store type; GetStorageProps sends only those two here.
int32_t StorageText(StorageRefnum refnum, int32_t selector, HostStringHandle* out)
{
    ModuleLock lock;
    if (!IsUsableStorage(refnum))
        return kErrRefnum;
    if (!EnsureText(out))
        return kErrGeneric;
    return Guarded([&] {
        Store* store = (*refnum)->store.get();
        StoreText(selector == kLocation ? store->location() : store->storeType(), *out);
        return 0;
    });
}

// The child count is the length of the list, so empty refnums registered with the storage count
// too. A list that is not live counts as 0.
int32_t StorageNumber(StorageRefnum refnum, int32_t selector, int32_t* out)
{
    ModuleLock lock;
    if (!IsUsableStorage(refnum))
        return kErrRefnum;
    if (selector == kMode) {
        *out = (*refnum)->mode;
    } else {
        ChildList children = (*refnum)->children;
        *out = IsLive(children) ? (*children)->count : 0;
    }
    return 0;
}

// The store types of the library, as a new list that replaces the one in
// out only when it is complete.
HostHandle BuildStoreTypeList(Environment* environment)
{
    Ref<Object> configuration(Required(environment->configuration(vrk::WString(L"qx.stq.config.datastore"), 0)));
    Ref<InstList> kinds;
    {
        Ref<ExtendedObject> x(ExtendedOf(configuration.get()));
        kinds = Required(x->instances(vrk::WString(L"/#data_store_manager(version='1.0.1').storetypes")));
    }
    const int32_t n = kinds->count();
    // A store-type list that cannot be made is a handle that cannot be made.
    RecordList list(kStoreTypeRecord, n, kErrNoHandle);
    const wchar_t* const texts[] = {L"name", L"version", L"description", L"alias"};
    for (int32_t i = 0; i < n; ++i) {
        int32_t record = list.add();
        Ref<qx::stq::Unknown> item(Required(kinds->item(i)));
        Ref<ExtendedObject> x(ExtendedOf(item.get()));
        // Text k goes to string field k of the record, so the order of texts must match that of
        // kStoreTypeRecord.strings.
        for (int32_t k = 0; k < 4; ++k)
            list.setHandle(record, kStoreTypeRecord.strings[k], NewText(x->text(vrk::WString(texts[k]))));
        list.setByte(record, 16, x->byteOf(vrk::WString(L"importsupported")));
        list.setByte(record, 17, x->byteOf(vrk::WString(L"exportsupported")));
    }
    return list.release();
}

int32_t StoreTypes(HostHandle* out)
{
    ModuleLock lock;
    // With no storage open, the library is brought up for this call only.
    const bool madeHere = !State().environment;
    if (madeHere && !qx::stq::stqInit())
        return kErrNoEnvironment;
    int32_t result = Guarded([&] {
        if (madeHere) {
            vrk::WString name;
            State().environment =
                Required(qx::stq::stqGetEnvironment(kEnvironmentFirst, &name, kEnvironmentSecond));
        }
        HostHandle list = BuildStoreTypeList(State().environment.get());
        FreeRecordList(*out, kStoreTypeRecord);
        *out = list;
        return 0;
    });
    // An environment that was there before the call is left alone. The test uses madeHere, taken
    // at the start, because State().environment may have been set since then.
    if (madeHere)
        EndEnvironment();
    return result;
}

} // namespace

// Makes a zeroed refnum, lists it as live and brings the environment up when none is held. After
// kErrNoEnvironment the refnum in out is live and counted, so it still has to be closed; after
// kErrNoHandle there is nothing to close.
extern "C" int32_t OpenStorage(int32_t, StorageRefnum* out)
{
    ModuleLock lock;
    if (!out)
        return kErrArgument;
    ModuleState& state = State();
    *out = reinterpret_cast<StorageRefnum>(DSNewHClr(sizeof(StorageBlock)));
    // Taken before the handle is checked, so a failed open uses up a number: if it took 5, the
    // next open gets 6.
    const int32_t serial = state.storageSerial++;
    if (!IsLive(*out))
        return kErrNoHandle;
    // IsLiveStorage accepts listed handles only, so a handle that cannot be listed would be
    // unusable and is freed at once.
    try {
        TrackStorage(*out);
    } catch (...) {
        DSDisposeHandle(reinterpret_cast<HostHandle>(*out));
        *out = nullptr;
        return kErrNoHandle;
    }
    (**out)->serial = serial;
    const int32_t result = (state.environment || InitEnvironment()) ? 0 : kErrNoEnvironment;
    // Counted whenever the handle was made, so that its close balances.
    ++state.openCount;
    return result;
}

// Commits and disconnects a connected storage, then frees the refnum and counts it down. A refnum
// that is not live gives 0 and is not counted down again. Only the result of the commit is
// returned; those of the disconnect and the disposal are dropped.
extern "C" int32_t CloseStorage(StorageRefnum refnum)
{
    ModuleLock lock;
    if (!IsLiveStorage(refnum))
        return 0;
    int32_t result = 0;
    if ((*refnum)->store) {
        // Takes the messages of both calls, since this export has no error output of its own, and
        // is freed after them.
        auto text = reinterpret_cast<HostStringHandle>(DSNewHClr(5));
        // A commit that fails is reported: what it would have made durable
        // is lost when the store goes.
        result = StorageCommitTransaction(refnum, &text);
        StorageDisconnect(refnum, &text);
        if (IsLive(text))
            DSDisposeHandle(reinterpret_cast<HostHandle>(text));
    }
    // Also done after a commit or disconnect that returned an error: the handle goes whatever the
    // result. A store that is still held is released in here.
    DisposeStorageHandle(&refnum);
    try {
        CountDown();
    } catch (...) {
    }
    return result;
}

// The selector decides what out points to: a string handle for 1 and 2, an int32 for 3 and 4, a
// record list handle for 5. Other selectors return 0 before out is looked at, and leave it
// unwritten. Selector 5 ignores the refnum, so it also works with no storage open.
extern "C" int32_t GetStorageProps(StorageRefnum refnum, int32_t, int32_t selector, void* out)
{
    if (selector < kLocation || selector > kStoreTypes)
        return 0;
    if (!out)
        return kErrArgument;
    switch (selector) {
    case kLocation:
    case kStoreType:
        return StorageText(refnum, selector, static_cast<HostStringHandle*>(out));
    case kMode:
    case kChildCount:
        return StorageNumber(refnum, selector, static_cast<int32_t*>(out));
    default:
        return StoreTypes(static_cast<HostHandle*>(out));
    }
}

extern "C" int32_t SetStorageProps()
{
    return 0;
}

// On success errorText is not touched. On failure the return value is whatever WriteErrorText
// makes of the result.
extern "C" int32_t StorageConnect(StorageRefnum refnum, HostStringHandle location, HostStringHandle storeType,
                                  int32_t mode, int32_t create, HostStringHandle* errorText)
{
    int32_t result = ConnectStorage(refnum, location, storeType, mode, create);
    return result != 0 ? WriteErrorText(errorText, "Connect data storage", result) : 0;
}

// Releases the objects of the children before the store, so that no listed child holds an object
// when the store is let go. The child refnums stay live and listed until the next connect or the
// close drops the list. No commit is made here, and dirty is cleared regardless.
extern "C" int32_t StorageDisconnect(StorageRefnum refnum, HostStringHandle* errorText)
{
    int32_t result = StorageFrame(refnum, {}, kDefaultMap, [&](Store*) {
        ChildList children = (*refnum)->children;
        if (IsLive(children)) {
            for (int32_t i = 0; i < (*children)->count; ++i) {
                DataObjRefnum entry = (*children)->elements[i];
                if (IsLiveDataObj(entry))
                    ReleaseObject(entry);
            }
        }
        (*refnum)->dirty = 0;
        (*refnum)->store.reset();
        return 0;
    });
    return result != 0 ? WriteErrorText(errorText, "Disconnect data storage", result) : 0;
}

extern "C" int32_t StorageCommitTransaction(StorageRefnum refnum, HostStringHandle* errorText)
{
    int32_t result = StorageFrame(refnum, {}, ErrorMap{maps::kCommit}, [&](Store* store) {
        // Only mode 0 commits. Any other mode returns 0 with dirty left as it is, so success does
        // not prove that anything was written.
        if ((*refnum)->mode != 0)
            return 0;
        // The dirty mark is cleared only after commit() returns; a throw leaves it set.
        store->commit();
        (*refnum)->dirty = 0;
        return 0;
    });
    return result != 0 ? WriteErrorText(errorText, "Flush to disk", result) : 0;
}
