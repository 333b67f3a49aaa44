// Opening, connecting, committing, disconnecting and closing storages, and
// what GetStorageProps reports.
#include "store_fixture.h"

using namespace storagetest;

namespace {

// Takes storage refnums through open, connect, commit, disconnect and close, and checks what
// GetStorageProps answers in between. A refnum has to be opened before it connects, holds one
// connection at a time and can connect again after a disconnect. Object refnums sit in the child
// list of their storage; they lose the storage when it disconnects or closes, but stay counted
// until they are closed themselves. Stq() supplies the call log, the init and cleanup counters and
// the forced errors that show what reached the store library.
class Connection : public StoreTest {
protected:
    Refnum Open()
    {
        Refnum s = nullptr;
        EXPECT_EQ(X().OpenStorage(0, &s), 0);
        return s;
    }
    // create 1 asks for a new store and fails where one exists; 0 asks for an existing one. In
    // mode 0 commits reach the store, in mode 1 they do not.
    int32_t Connect(Refnum s, const char* location, int32_t create, int32_t mode = 0)
    {
        return X().StorageConnect(s, Str(location), Str("memory"), mode, create, ErrOut());
    }
};

TEST_F(Connection, OpenAndCloseBringTheLibraryUpAndDown)
{
    // Later checks compare against these values, so calls made before this test do not matter.
    const int32_t inits = Stq().InitCalls(), cleanups = Stq().CleanupCalls();
    Refnum s = Open();
    EXPECT_EQ(OpenCount(), 1);
    int32_t first = 0, second = 0, emptyName = 0;
    Stq().LastEnvironmentArgs(&first, &second, &emptyName);
    EXPECT_EQ(first, 104);
    EXPECT_EQ(second, 4228928);
    EXPECT_EQ(emptyName, 1);
    Refnum t = Open();
    EXPECT_EQ(OpenCount(), 2);
    EXPECT_EQ(Stq().InitCalls(), inits + 1); // the second open uses the environment there is
    // Each refnum carries the serial counter's value when it was made.
    EXPECT_EQ(static_cast<int32_t*>(*static_cast<HostHandle>(t))[3],
              static_cast<int32_t*>(*static_cast<HostHandle>(s))[3] + 1);
    Close(s);
    // t is still open, so the library stays up; closing t as the last one brings the single
    // cleanup.
    EXPECT_EQ(Stq().CleanupCalls(), cleanups);
    Close(t);
    EXPECT_EQ(OpenCount(), 0);
    EXPECT_EQ(Stq().CleanupCalls(), cleanups + 1);
    EXPECT_EQ(X().CloseStorage(nullptr), 0);
    EXPECT_EQ(X().CloseStorage(t), 0); // closed before: nothing changes
    EXPECT_EQ(OpenCount(), 0);
}

TEST_F(Connection, WithoutTheLibraryTheRefnumIsCountedAndCannotConnect)
{
    {
        // Holds within the inner braces; the second half needs the library to be found again.
        ScopedRegistryValue nowhere(kStqKey, "binDir", BinPath("no-such-folder"));
        Refnum s = nullptr;
        EXPECT_EQ(X().OpenStorage(0, &s), -2560);
        // The open failed and still handed out a refnum, which counts as open and has to be
        // closed.
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(OpenCount(), 1);
        // Made before the handles are counted, so that the difference below shows just what
        // StorageConnect creates.
        HostStringHandle location = Str("lab"), kind = Str("memory");
        const int32_t handles = engine_.LiveHandles();
        EXPECT_EQ(X().StorageConnect(s, location, kind, 0, 1, ErrOut()), -2560);
        EXPECT_EQ(Err(), "Connect data storage");
        EXPECT_EQ(engine_.LiveHandles(), handles + 1); // the error text alone: nothing else made or touched
        // The second word of the refnum's record is its child list; a connect that failed has made
        // none.
        EXPECT_EQ(static_cast<void**>(*static_cast<HostHandle>(s))[1], nullptr);
        EXPECT_EQ(X().CloseStorage(s), 0);
        EXPECT_EQ(OpenCount(), 0);
    }
    // An environment that cannot be had: the library's use ends again.
    const int32_t cleanups = Stq().CleanupCalls();
    // The library loads here and the step after it fails, so the use taken by stqInit must be
    // given back at once.
    Stq().EntryError("stqGetEnvironment", -1500);
    Refnum s = nullptr;
    EXPECT_EQ(X().OpenStorage(0, &s), -2560);
    EXPECT_EQ(Stq().CleanupCalls(), cleanups + 1);
    Stq().EntryError("stqGetEnvironment", 0);
    Close(s);
}

TEST_F(Connection, ConnectCreatesOrOpensAndRefusesASecondConnection)
{
    Refnum s = Open();
    // Cleared so that createStore can have come from the connect below and from nowhere before it.
    Stq().ClearLog();
    EXPECT_EQ(Connect(s, "lab", 1), 0);
    EXPECT_NE(Stq().CallLog().find("Environment.createStore"), std::string::npos);
    // Refused although the location is a different one: a connected refnum takes no second
    // connection.
    EXPECT_EQ(Connect(s, "other", 1), -2559);
    EXPECT_EQ(Err(), "Connect data storage");
    Refnum object = NewObject(s); // the first connection still works
    EXPECT_NE(object, nullptr);
    CloseObj(object);

    Refnum t = Open();
    EXPECT_EQ(Connect(t, "lab", 1), -2558); // the location has a store
    EXPECT_EQ(Connect(t, "nowhere", 0), -2564);
    Stq().ClearLog();
    // The two refused attempts left t unconnected, so it can still connect, and to a store that s
    // holds open at the same time.
    EXPECT_EQ(Connect(t, "lab", 0), 0);
    EXPECT_NE(Stq().CallLog().find("Environment.openStore"), std::string::npos);
    EXPECT_EQ(X().StorageConnect(nullptr, Str("a"), Str("b"), 0, 1, ErrOut()), -2553);
    Close(s);
    Close(t);
}

TEST_F(Connection, ArgumentsThatAreNotLiveTextsChangeNothing)
{
    Refnum s = Open();
    HostStringHandle live = Str("x");
    // A null location, a null store type, and a refnum given as the location, which is a handle
    // but not a text.
    struct Case {
        HostStringHandle location, storeType;
    } cases[] = {{nullptr, live}, {live, nullptr}, {reinterpret_cast<HostStringHandle>(s), nullptr}};
    for (const Case& c : cases) {
        EXPECT_EQ(X().StorageConnect(s, c.location, c.storeType, 0, 1, ErrOut()), -2566);
        EXPECT_EQ(Err(), "Connect data storage");
    }
    // Succeeds because the refused calls left the refnum unconnected.
    EXPECT_EQ(Connect(s, "lab", 1), 0);
    Close(s);
}

TEST_F(Connection, CommitMakesChangesDurableOnlyInModeZero)
{
    Refnum s = Open();
    ASSERT_EQ(Connect(s, "lab", 1, 1), 0);
    Refnum object = NewObject(s);
    Stq().ClearLog();
    // Returns 0 in mode 1 as well; the log, not the result, shows that nothing was committed.
    EXPECT_EQ(X().StorageCommitTransaction(s, ErrOut()), 0);
    EXPECT_EQ(Stq().CallLog().find("Store.commit"), std::string::npos);
    CloseObj(object);
    Close(s); // commits nothing in mode 1 either

    Refnum t = Open();
    // Opens with create 0, so the store itself has lasted although the object made in it has not.
    ASSERT_EQ(Connect(t, "lab", 0), 0);
    HostHandle found = nullptr;
    EXPECT_EQ(X().StorageQuery(t, Str(""), &found, ErrOut()), 0);
    EXPECT_EQ(CountOf(found), 0);
    CloseArray(found);
    EXPECT_EQ(X().StorageCommitTransaction(nullptr, ErrOut()), -2553);
    EXPECT_EQ(Err(), "Flush to disk");
    Close(t);
}

TEST_F(Connection, CloseCommitsAndReportsACommitThatFailed)
{
    Refnum s = Open();
    ASSERT_EQ(Connect(s, "lab", 1), 0);
    // Closing the object's refnum does not delete the object; the commit in Close(s) keeps it for
    // the query at the end.
    CloseObj(NewObject(s));
    Close(s); // committed on the way out

    Refnum t = Open();
    ASSERT_EQ(Connect(t, "lab", 0), 0);
    Refnum kept = NewObject(t);
    // Makes the first Store.commit from here on throw, which is the one CloseStorage runs.
    Stq().ThrowAt(nullptr, "Store.commit", 1, -1402);
    EXPECT_EQ(X().CloseStorage(t), -2570);
    // The one still counted is kept. A failed commit does not keep t open, so the close cannot be
    // tried again to save the changes.
    EXPECT_EQ(OpenCount(), 1); // the refnum is closed and counted down
    EXPECT_EQ(X().CloseStorage(t), 0);
    EXPECT_EQ(X().DataObjDel(kept, ErrOut()), -2553); // its storage went
    CloseObj(kept);

    Refnum u = Open();
    ASSERT_EQ(Connect(u, "lab", 0), 0);
    HostHandle found = nullptr;
    EXPECT_EQ(X().StorageQuery(u, Str("Sample"), &found, ErrOut()), 0);
    EXPECT_EQ(CountOf(found), 1); // the first object only
    CloseArray(found);
    Close(u);
}

TEST_F(Connection, DisconnectReleasesTheObjectsAndAReconnectStartsANewChildList)
{
    Refnum s = Open();
    ASSERT_EQ(Connect(s, "lab", 1), 0);
    Refnum a = NewObject(s), b = NewObject(s);
    int32_t children = 0;
    EXPECT_EQ(X().GetStorageProps(s, 0, 4, &children), 0);
    EXPECT_EQ(children, 2);
    EXPECT_EQ(X().StorageDisconnect(s, ErrOut()), 0);
    EXPECT_EQ(X().StorageDisconnect(s, ErrOut()), -2553);
    EXPECT_EQ(Err(), "Disconnect data storage");
    EXPECT_EQ(X().GetStorageProps(s, 0, 4, &children), -2553);
    int32_t type = 0;
    HostHandle value = nullptr;
    EXPECT_EQ(X().DataObjGetProperty(a, Str("name"), &type, &value, ErrOut()), -2553);
    OwnArray(value);
    // s, a and b: disconnecting releases the objects but closes no refnum.
    EXPECT_EQ(OpenCount(), 3);

    EXPECT_EQ(Connect(s, "lab", 0), 0);
    EXPECT_EQ(X().GetStorageProps(s, 0, 4, &children), 0);
    // The store still opens, but the new connection starts with an empty list; a and b do not
    // return to it.
    EXPECT_EQ(children, 0);
    // The refnums of the old list belong to no storage now.
    EXPECT_EQ(static_cast<void**>(*static_cast<HostHandle>(a))[1], nullptr);
    CloseObj(a);
    CloseObj(b);
    Close(s);
}

TEST_F(Connection, TheChildListKeepsOneSpareWordBehindItsEntries)
{
    Refnum s = Open();
    ASSERT_EQ(Connect(s, "lab", 1), 0);
    // Looked up afresh on each use, since the list's handle may change as entries come and go.
    auto list = [s] { return static_cast<HostHandle*>(*static_cast<HostHandle>(s))[1]; };
    EXPECT_EQ(CountOf(list()), 0);
    // The size is 4 bytes of count, 4 per entry and 4 spare, with 12 as the least: 3 entries give
    // 4 + 12 + 4 = 20, 2 give 16, and both 1 and 0 give 12.
    EXPECT_EQ(AZGetHandleSize(list()), 12);
    Refnum r[3] = {NewObject(s), NewObject(s), NewObject(s)};
    EXPECT_EQ(AZGetHandleSize(list()), 20);
    // Takes out the middle entry: r[2] moves down to index 1, and the order of the rest is kept.
    CloseObj(r[1]);
    ASSERT_EQ(CountOf(list()), 2);
    EXPECT_EQ(ElementOf(list(), 0), r[0]);
    EXPECT_EQ(ElementOf(list(), 1), r[2]);
    EXPECT_EQ(AZGetHandleSize(list()), 16);
    CloseObj(r[0]);
    EXPECT_EQ(CountOf(list()), 1);
    EXPECT_EQ(AZGetHandleSize(list()), 12);
    CloseObj(r[2]);
    EXPECT_EQ(CountOf(list()), 0);
    EXPECT_EQ(AZGetHandleSize(list()), 12);
    Close(s);
}

TEST_F(Connection, PropsOfAConnectedStorage)
{
    Refnum s = Open();
    HostStringHandle text = nullptr;
    EXPECT_EQ(X().GetStorageProps(s, 0, 1, &text), -2553);
    EXPECT_EQ(text, nullptr);
    ASSERT_EQ(Connect(s, "lab", 1, 7), 0);
    EXPECT_EQ(X().GetStorageProps(s, 0, 1, &text), 0);
    EXPECT_EQ(StrOf(text), "lab");
    EXPECT_EQ(X().GetStorageProps(s, 0, 2, &text), 0); // written into the same handle
    EXPECT_EQ(StrOf(text), "memory");
    OwnHandle(reinterpret_cast<HostHandle>(text));
    int32_t number = 0;
    EXPECT_EQ(X().GetStorageProps(s, 0, 3, &number), 0);
    EXPECT_EQ(number, 7);
    number = 55;
    // Properties 9 and 0 are accepted with result 0 and leave the output as it was, here 55.
    EXPECT_EQ(X().GetStorageProps(s, 0, 9, &number), 0);
    EXPECT_EQ(X().GetStorageProps(s, 0, 0, &number), 0);
    EXPECT_EQ(number, 55);
    // A text that cannot be stored is reported.
    HostStringHandle fresh = nullptr;
    engine_.FailCall("DSSetHandleSize", 1);
    EXPECT_EQ(X().GetStorageProps(s, 0, 1, &fresh), -2500);
    // Handed over after the failure too, since the text handle may exist although it could not be
    // sized.
    OwnHandle(reinterpret_cast<HostHandle>(fresh));
    engine_.FailCall("DSNewHClr", 1);
    HostStringHandle none = nullptr;
    EXPECT_EQ(X().GetStorageProps(s, 0, 1, &none), -2500);
    Close(s);
}

TEST_F(Connection, StoreTypesWithAndWithoutAnOpenStorage)
{
    const int32_t inits = Stq().InitCalls(), cleanups = Stq().CleanupCalls();
    HostHandle list = nullptr;
    // Property 5 needs no storage: with none open, the library is brought up for this call and
    // taken down after it.
    EXPECT_EQ(X().GetStorageProps(nullptr, 0, 5, &list), 0);
    EXPECT_EQ(Stq().InitCalls(), inits + 1);
    EXPECT_EQ(Stq().CleanupCalls(), cleanups + 1);
    ASSERT_EQ(CountOf(list), 3);
    // A 4-byte count, then records of 18 bytes: four 4-byte text handles and two flag bytes. Three
    // records make 58 bytes.
    EXPECT_EQ(AZGetHandleSize(list), 4 + 3 * 18);
    struct Expected {
        const char *name, *version, *description, *alias;
        uint8_t import, exportFlag;
    } expected[] = {{"xml", "2.1", "xml store", "stq.xml", 1, 1},
                    {"sql", "5.0", "sql store", "stq.sql", 1, 0},
                    {"memory", "1.0", "memory store", "stq.memory", 0, 0}};
    for (int32_t i = 0; i < 3; ++i) {
        // Offset of record i behind the count: 4, 22 and 40.
        const int32_t r = 4 + 18 * i;
        EXPECT_EQ(StrOf(HandleAt(list, r)), expected[i].name);
        EXPECT_EQ(StrOf(HandleAt(list, r + 4)), expected[i].version);
        EXPECT_EQ(StrOf(HandleAt(list, r + 8)), expected[i].description);
        EXPECT_EQ(StrOf(HandleAt(list, r + 12)), expected[i].alias);
        EXPECT_EQ(static_cast<uint8_t*>(*list)[r + 16], expected[i].import);
        EXPECT_EQ(static_cast<uint8_t*>(*list)[r + 17], expected[i].exportFlag);
    }
    // With a storage open the environment is used as it is; the old list
    // is replaced.
    Refnum s = Open();
    HostHandle old = list;
    EXPECT_EQ(X().GetStorageProps(s, 0, 5, &list), 0);
    EXPECT_NE(list, old);
    EXPECT_NE(DSCheckHandle(old), 0);
    // The first query and the Open account for the two inits; this query added none.
    EXPECT_EQ(Stq().InitCalls(), inits + 2);
    EXPECT_EQ(Stq().CleanupCalls(), cleanups + 1);

    // A list that fails part-way leaves the caller's list as it was.
    Stq().ThrowAt(nullptr, "ExtendedObject.text", 6, -1304);
    HostHandle kept = list;
    EXPECT_EQ(X().GetStorageProps(s, 0, 5, &list), -2556);
    EXPECT_EQ(list, kept);
    EXPECT_EQ(StrOf(HandleAt(list, 4)), "xml");
    // Failing the third allocation gives -2500, while failing the first, the list itself, gives
    // -2568 below.
    engine_.FailCall("DSNewHClr", 3);
    EXPECT_EQ(X().GetStorageProps(s, 0, 5, &list), -2500);
    EXPECT_EQ(list, kept);
    // The list itself cannot be made: -2568.
    engine_.FailCall("DSNewHClr", 1);
    EXPECT_EQ(X().GetStorageProps(s, 0, 5, &list), -2568);
    EXPECT_EQ(list, kept);
    EXPECT_EQ(StrOf(HandleAt(list, 4)), "xml");
    // The records hold text handles of their own, so the list is handed over with its record
    // layout.
    OwnRecordList(list, kStoreTypeList);
    // Closed before the library is hidden, so that the query below finds no environment in use and
    // has to load one.
    Close(s);

    // No library at all.
    ScopedRegistryValue nowhere(kStqKey, "binDir", BinPath("no-such-folder"));
    HostHandle none = nullptr;
    EXPECT_EQ(X().GetStorageProps(nullptr, 0, 5, &none), -2560);
    EXPECT_EQ(none, nullptr);
}

} // namespace
