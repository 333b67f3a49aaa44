// Refnums, child lists and the bookkeeping of the open count, on a real
// store of the storage-interface double; the engine is this executable.
#include "EngineText.h"
#include "ExportFrame.h"
#include "ModuleState.h"
#include "Refnums.h"
#include "StqLibrary.h"
#include "storage_test_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using namespace zwstorage;
using storagetest::BinPath;
using storagetest::ScopedRegistryValue;

extern "C" int32_t OpenDataObj(int32_t, DataObjRefnum* out);
extern "C" int32_t CloseDataObj(DataObjRefnum refnum);

namespace {

// Strips the type from a refnum or text handle for the calls that take a plain handle; ownership
// does not change.
HostHandle H(void* p)
{
    return static_cast<HostHandle>(p);
}

// Each test starts with one connected storage, counted as one open. With n data object refnums
// alive the expected open count is therefore count_ + 1 + n.
class Refnums : public ::testing::Test {
protected:
    // The registry values stand before SetUp initialises the library, and the members put them
    // back only after TearDown has run.
    Refnums()
        : binDir_(storagetest::kStqKey, "binDir", BinPath("stq")),
          icuDir_(storagetest::kIcuKey, "icuDir", BinPath("icu")), engine_(GetModuleHandleA(nullptr))
    {
    }

    void SetUp() override
    {
        // Has to come before the next line: GetModuleHandleA finds a module only when it is
        // already loaded. It also takes no reference, so TearDown can expect the module to be gone
        // after the cleanup.
        ASSERT_TRUE(qx::stq::stqInit());
        stq_.emplace(GetModuleHandleA("stq.dll"));
        stq_->Reset();
        // The baselines are taken before the environment, store and storage exist, so TearDown
        // demands that the fixture's own things are given back too.
        handles_ = engine_.LiveHandles();
        pointers_ = engine_.LivePointers();
        blocks_ = QxVrkMemLiveBlocks();
        count_ = State().openCount;
        vrk::WString name;
        env_ = qx::stq::stqGetEnvironment(104, &name, 4228928);
        store_ = env_->createStore(vrk::WString(L"STQ"), vrk::WString(L"memory"), vrk::WString(L"here"), 0);
        storage_ = MakeStorage();
    }

    // Releases from the inside out: the storage with its reference to the store, then the store,
    // then the environment, and only then the library. A test that has disposed of the storage
    // leaves storage_ null, which skips the first step.
    void TearDown() override
    {
        if (storage_) {
            DisposeStorageHandle(&storage_);
            // DisposeStorageHandle leaves the open count alone, so the increment of MakeStorage is
            // taken back here by hand.
            --State().openCount;
        }
        store_.reset();
        env_.reset();
        if (!cleanedUp_) {
            EXPECT_EQ(stq_->LiveObjects(), 0);
            qx::stq::stqCleanup();
        }
        // Drops failures a test may have left armed; the live balances compared below survive the
        // reset.
        engine_.Reset();
        EXPECT_EQ(State().openCount, count_);
        EXPECT_EQ(engine_.LiveHandles(), handles_);
        EXPECT_EQ(engine_.LivePointers(), pointers_);
        EXPECT_EQ(engine_.BadFrees(), 0);
        EXPECT_EQ(QxVrkMemLiveBlocks(), blocks_);
        EXPECT_EQ(GetModuleHandleA("stq.dll"), nullptr);
    }

    // A connected storage refnum as the storage exports make one.
    StorageRefnum MakeStorage()
    {
        auto s = reinterpret_cast<StorageRefnum>(DSNewHClr(sizeof(StorageBlock)));
        TrackStorage(s);
        // The block keeps a raw pointer, so it needs a reference of its own beside the one in
        // store_. Disposing of the storage gives this one back.
        store_->addRef();
        (*s)->store = store_.get();
        (*s)->children = reinterpret_cast<ChildList>(DSNewHClr(12));
        ++State().openCount;
        return s;
    }

    // The caller owns the returned reference; the tests put it into an InterfaceRef at once.
    qx::stq::Object* NewObject()
    {
        return store_->createObject(vrk::WString(L"Sample"));
    }

    // The local reference ends with this function, so the refnum stays usable only because it
    // holds the object itself.
    DataObjRefnum MakeChild()
    {
        qx::stq::InterfaceRef<qx::stq::Object> object(NewObject());
        DataObjRefnum r = nullptr;
        EXPECT_EQ(MakeDataObjRefnum(object.get(), storage_, &r), 0);
        return r;
    }

    // Copies the entries, going through storage_ anew each time because growing the list may move
    // its block. Needs a storage that is still alive.
    std::vector<DataObjRefnum> Children() const
    {
        ChildList l = (*storage_)->children;
        return std::vector<DataObjRefnum>((*l)->elements, (*l)->elements + (*l)->count);
    }

    ScopedRegistryValue binDir_, icuDir_;
    EngineDouble engine_;
    std::optional<StqDouble> stq_;
    // TearDown empties these two explicitly: left to the destructors, they would call into the
    // library after it was unloaded.
    qx::stq::InterfaceRef<qx::stq::Environment> env_;
    qx::stq::InterfaceRef<qx::stq::Store> store_;
    StorageRefnum storage_ = nullptr;
    // Set by a test whose last close has already unloaded the library, so that TearDown neither
    // asks the double nor cleans up a second time.
    bool cleanedUp_ = false;
    int32_t handles_ = 0, pointers_ = 0, blocks_ = 0, count_ = 0;
};

TEST_F(Refnums, MadeRefnumsAreUsableCountedAndListedInOrder)
{
    DataObjRefnum a = MakeChild();
    DataObjRefnum b = MakeChild();
    EXPECT_TRUE(IsUsableDataObj(a) && IsUsableDataObj(b));
    EXPECT_EQ((*a)->owner, storage_);
    EXPECT_EQ((*a)->marker, 1);
    // One for the storage and one for each of the two children.
    EXPECT_EQ(State().openCount, count_ + 3);
    EXPECT_EQ(Children(), (std::vector<DataObjRefnum>{a, b}));
    // The list grows by one resize for each child added.
    EXPECT_EQ(engine_.CallCount("DSSetHandleSize"), 2);

    qx::stq::InterfaceRef<qx::stq::Object> object(RefnumObject(b));
    // b wraps the second object created in this store, and the keys number the objects from K1.
    EXPECT_EQ(std::wstring(object->key().c_str()), L"K2");
    object.reset();

    // Removing an entry releases its object and keeps the others in order;
    // the handle stays until it is closed.
    EXPECT_EQ(StorageRemoveChild(storage_, a), 0);
    EXPECT_FALSE(IsUsableDataObj(a));
    EXPECT_TRUE(IsLiveDataObj(a));
    EXPECT_EQ(Children(), (std::vector<DataObjRefnum>{b}));
    EXPECT_EQ(CloseDataObj(a), 0);
    // A second close finds no live refnum and is refused, instead of freeing the handle or
    // lowering the count again.
    EXPECT_EQ(CloseDataObj(a), kErrRefnum);
    EXPECT_EQ(CloseDataObj(b), 0);
    EXPECT_TRUE(Children().empty());
    EXPECT_EQ(State().openCount, count_ + 1);
}

// A refnum made under no storage is in no list, yet removing it from one succeeds. Its object is
// released, the listed neighbour stays, and the handle still needs its own close.
TEST_F(Refnums, RemovingARefnumThatIsNotListedReleasesItsObjectOnly)
{
    DataObjRefnum listed = MakeChild();
    qx::stq::InterfaceRef<qx::stq::Object> object(NewObject());
    DataObjRefnum other = nullptr;
    ASSERT_EQ(MakeDataObjRefnum(object.get(), nullptr, &other), 0); // under no storage
    EXPECT_EQ(StorageRemoveChild(storage_, other), 0);
    EXPECT_FALSE(IsUsableDataObj(other));
    EXPECT_EQ(Children(), (std::vector<DataObjRefnum>{listed}));
    EXPECT_EQ(CloseDataObj(other), 0);
    EXPECT_EQ(CloseDataObj(listed), 0);
}

// Fails one step of the making per case: the new handle, the instance list, the growth of the
// child list. Whatever the earlier steps did must be taken back, whether the failure returns a
// code or throws.
TEST_F(Refnums, ARefnumMadePartWayIsUndoneCompletely)
{
    qx::stq::InterfaceRef<qx::stq::Object> object(NewObject());
    // Taken with the storage and the object already alive, so only what the failed call leaves
    // behind can shift the balance.
    const int32_t handles = engine_.LiveHandles();
    const int32_t live = stq_->LiveObjects();
    struct Case {
        const char* what;
        int32_t expected; // 1: the storage-interface exception
    } cases[] = {{"DSNewHClr", kErrNoHandle}, {"stqCreateInstList", 1}, {"DSSetHandleSize", kErrGeneric}};
    for (const Case& c : cases) {
        if (c.expected == 1)
            stq_->EntryError(c.what, -1500);
        else
            engine_.FailCall(c.what, 1);
        // Starts as a value that is not null, so a null afterwards proves that the call cleared it
        // even on failure.
        DataObjRefnum r = reinterpret_cast<DataObjRefnum>(1);
        // Stays 1 when the call throws, which is how the second case tells an exception from a
        // returned code.
        int32_t result = 1;
        try {
            result = MakeDataObjRefnum(object.get(), storage_, &r);
        } catch (const qx::stq::Exception& e) {
            EXPECT_EQ(e.code, -1500);
        }
        stq_->EntryError(c.what, 0);
        engine_.Reset();
        EXPECT_EQ(result, c.expected) << c.what;
        EXPECT_EQ(r, nullptr) << c.what;
        EXPECT_EQ(State().openCount, count_ + 1) << c.what;
        EXPECT_EQ(engine_.LiveHandles(), handles) << c.what;
        EXPECT_EQ(stq_->LiveObjects(), live) << c.what;
        EXPECT_TRUE(Children().empty()) << c.what;
    }
}

// Both kinds are engine handles, so a wrong cast compiles and the library itself has to tell them
// apart at run time.
TEST_F(Refnums, TheTwoKindsCannotBeConfused)
{
    DataObjRefnum child = MakeChild();
    auto childAsStorage = reinterpret_cast<StorageRefnum>(child);
    auto storageAsChild = reinterpret_cast<DataObjRefnum>(storage_);
    EXPECT_FALSE(IsLiveStorage(childAsStorage));
    EXPECT_FALSE(IsLiveDataObj(storageAsChild));
    EXPECT_EQ(CloseDataObj(storageAsChild), kErrRefnum);
    // With something that is no storage, adding and removing answer 0 and do nothing. The child
    // stays usable, whereas removal from a real storage would have released its object.
    EXPECT_EQ(StorageAddChild(childAsStorage, child), 0);
    EXPECT_EQ(StorageRemoveChild(childAsStorage, child), 0);
    EXPECT_TRUE(IsUsableDataObj(child));
    // A handle of the engine that this library did not make is neither.
    HostHandle foreign = DSNewHClr(16);
    EXPECT_EQ(CloseDataObj(reinterpret_cast<DataObjRefnum>(foreign)), kErrRefnum);
    DSDisposeHandle(foreign);
    EXPECT_EQ(CloseDataObj(child), 0);
}

TEST_F(Refnums, ChildrenOfAStorageThatWentNeverWriteToIt)
{
    DataObjRefnum a = MakeChild();
    DataObjRefnum b = MakeChild();
    EXPECT_EQ(DisposeStorageHandle(&storage_), 0);
    // Keeps TearDown from disposing of the storage and lowering the count a second time.
    storage_ = nullptr;
    --State().openCount;
    for (DataObjRefnum r : {a, b}) {
        EXPECT_FALSE(IsUsableDataObj(r));
        // The handles outlive their storage, but the link back is cut, so the closes below have no
        // freed list to edit.
        EXPECT_EQ((*r)->owner, nullptr);
    }
    EXPECT_EQ(CloseDataObj(a), 0);
    EXPECT_EQ(CloseDataObj(b), 0);
    EXPECT_EQ(engine_.BadFrees(), 0);
}

TEST_F(Refnums, ARefnumArrayFreedInPlaceIsCountedDown)
{
    DataObjRefnum a = MakeChild();
    DataObjRefnum b = MakeChild();
    // Four bytes of count and three handles of four bytes each, 16 in all. The null in the middle
    // must be passed over.
    auto array = reinterpret_cast<RefnumArray>(DSNewHClr(4 + 3 * 4));
    (*array)->count = 3;
    (*array)->elements[0] = H(a);
    (*array)->elements[1] = nullptr;
    (*array)->elements[2] = H(b);
    EXPECT_EQ(DisposeRefnumArray(&array), 0);
    EXPECT_TRUE(Children().empty());
    // Disposing of the array closed both refnums: count_ + 3 went down to count_ + 1.
    EXPECT_EQ(State().openCount, count_ + 1);
    EXPECT_EQ(CloseDataObj(a), kErrRefnum);
    EXPECT_EQ(State().openCount, count_ + 1);
}

TEST_F(Refnums, ChildListThatCannotGrowStaysAsItWasAndRemovingNeedsNoMemory)
{
    DataObjRefnum a = MakeChild();
    engine_.FailCall("DSSetHandleSize", 1);
    DataObjRefnum r = reinterpret_cast<DataObjRefnum>(1);
    qx::stq::InterfaceRef<qx::stq::Object> object(NewObject());
    EXPECT_EQ(MakeDataObjRefnum(object.get(), storage_, &r), kErrGeneric);
    EXPECT_EQ(r, nullptr);
    EXPECT_EQ(Children(), (std::vector<DataObjRefnum>{a}));
    // The armed failure was used up by the call above, so this child can grow the list without a
    // reset.
    DataObjRefnum b = MakeChild();
    // Removing compacts the list in place: no allocation can fail it.
    engine_.FailCall("DSNewHClr", 1);
    engine_.FailCall("DSSetHandleSize", 1);
    EXPECT_EQ(StorageRemoveChild(storage_, a), 0);
    // Removal used neither armed failure; they are dropped here before they can hit a later call.
    engine_.Reset();
    EXPECT_EQ(Children(), (std::vector<DataObjRefnum>{b}));
    EXPECT_EQ(CloseDataObj(a), 0);
    EXPECT_EQ(CloseDataObj(b), 0);
    EXPECT_TRUE(Children().empty());
}

TEST_F(Refnums, TheLastCloseReleasesTheEnvironmentAndTheLibrary)
{
    DataObjRefnum child = MakeChild();
    // Hands the fixture's reference to the module state, whose last close releases it. env_ is
    // empty afterwards, so TearDown does not release it again.
    State().environment = env_.detach();
    const int32_t cleanups = stq_->CleanupCalls();
    // The storage closes as CloseStorage closes it.
    DisposeStorageHandle(&storage_);
    storage_ = nullptr;
    // Unlike the bare decrement elsewhere, this also ends the library at zero. Here the count goes
    // from 2 to 1, because the child is still open, and the environment stays.
    CountDown();
    EXPECT_TRUE(State().environment);
    // The store must go before the last close, since that close unloads the code its release would
    // run.
    store_.reset();
    EXPECT_EQ(stq_->CleanupCalls(), cleanups);
    EXPECT_EQ(CloseDataObj(child), 0);
    EXPECT_FALSE(State().environment);
    EXPECT_EQ(State().openCount, 0);
    EXPECT_EQ(GetModuleHandleA("stq.dll"), nullptr);
    cleanedUp_ = true;
}

TEST_F(Refnums, EngineTextBothWays)
{
    auto text = reinterpret_cast<HostStringHandle>(DSNewHClr(4));
    // Code page 1252 bytes: 0xFC and 0xDF become U+00FC and U+00DF.
    LStrPrintf(text, "%s", "Gr\xFC\xDF");
    vrk::WString wide;
    EXPECT_EQ(LStrToWide(text, &wide), 0);
    EXPECT_EQ(std::wstring(wide.c_str()), L"Gr\u00fc\u00df");

    vrk::WString untouched(L"keep");
    // A null handle counts as success and leaves the output as it was, rather than emptying it.
    EXPECT_EQ(LStrToWide(nullptr, &untouched), 0);
    EXPECT_EQ(std::wstring(untouched.c_str()), L"keep");

    EXPECT_EQ(WideToLStr(vrk::WString(L"\u00e9t\u00e9"), text), 0);
    EXPECT_EQ((*text)->cnt, 3);
    EXPECT_EQ(std::memcmp((*text)->str, "\xE9t\xE9", 3), 0);
    // A text that cannot be stored is reported; the handle keeps its text.
    engine_.FailCall("DSSetHandleSize", 1);
    EXPECT_EQ(WideToLStr(vrk::WString(L"longer text"), text), kErrGeneric);
    EXPECT_EQ((*text)->cnt, 3);
    // The conversion to wide text takes a temporary block; when that fails, the output keeps its
    // old text.
    engine_.FailCall("DSNewPClr", 1);
    vrk::WString kept(L"kept");
    EXPECT_EQ(LStrToWide(text, &kept), kErrGeneric);
    EXPECT_EQ(std::wstring(kept.c_str()), L"kept");
    // An empty text sets the count to zero and keeps the handle alive, so it is still disposed of
    // below.
    EXPECT_EQ(WideToLStr(vrk::WString(), text), 0);
    EXPECT_EQ((*text)->cnt, 0);
    DSDisposeHandle(H(text));
}

TEST_F(Refnums, ErrorTextAndCodeMapping)
{
    HostStringHandle text = nullptr;
    // Makes the handle when it is null and gives back the code it was passed, so a caller can
    // return the result directly. The second call reuses the same handle.
    EXPECT_EQ(WriteErrorText(&text, "Get property", -2553), -2553);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<char*>((*text)->str), (*text)->cnt), "Get property");
    EXPECT_EQ(WriteErrorText(&text, "Flush to disk", 2552), 2552);
    EXPECT_EQ(std::string(reinterpret_cast<char*>((*text)->str), (*text)->cnt), "Flush to disk");
    DSDisposeHandle(H(text));
    HostStringHandle none = nullptr;
    engine_.FailCall("DSNewHClr", 1);
    // When the text cannot be stored, this code takes the place of the one passed in.
    EXPECT_EQ(WriteErrorText(&none, "Get property", -2553), -2500);

    // The pair handed to the call decides -1302; -4112 and -1304 are mapped without it, and
    // everything else here falls to -2500. Even 0 does, so the mapping is meant for failures only.
    const std::pair<int32_t, int32_t> table[] = {{-4112, -2556}, {-1304, -2556}, {-1302, -2561}, {-1500, -2500}, {0, -2500}};
    for (auto [code, result] : table)
        EXPECT_EQ(MapStqCode(code, {{-1302, -2561}}), result) << code;
}

} // namespace
