// Queries, the schema lists, and objects created or found by key.
#include "store_fixture.h"

using namespace storagetest;

namespace {

// Queries a connected storage, lists its schema and makes or finds objects, checking both the
// answers and who has to free the arrays. A successful query releases the array it was given, with
// its refnums, and puts a new one in its place. A query that fails before the store answers leaves
// that array to the caller and hands out an empty one of 8 bytes. The tests therefore keep the
// earlier handle beside the new one and compare OpenCount before and after. A deletion blocks
// queries with -2578 until a commit or a disconnect, so commits stand between deletions and the
// queries that should succeed.
class Queries : public StoreTest {
protected:
    void SetUp() override
    {
        // The base goes first because connecting already uses the library it sets up; TearDown
        // runs the other way round and closes the storage first.
        StoreTest::SetUp();
        storage_ = Connected("lab");
    }
    void TearDown() override
    {
        Close(storage_);
        StoreTest::TearDown();
    }
    int32_t Query(const char* text, HostHandle* out) { return X().StorageQuery(storage_, Str(text), out, ErrOut()); }
    static int32_t IntAt(HostHandle list, int32_t offset)
    {
        int32_t v;
        // The offset counts from the start of the block, the leading element count included.
        // Copying the bytes works at any offset, aligned or not.
        std::memcpy(&v, static_cast<uint8_t*>(*list) + offset, 4);
        return v;
    }
    Refnum storage_ = nullptr;
};

TEST_F(Queries, FoundObjectsAreUsableCountedAndReleasedByTheNextQuery)
{
    // Two of type "Sample" and one "Thing", so the query by type finds 2 and the one for
    // everything finds 3.
    Refnum made[3] = {NewObject(storage_), NewObject(storage_), NewObject(storage_, "Thing")};
    const int32_t count = OpenCount();
    HostHandle found = nullptr;
    ASSERT_EQ(Query("Sample", &found), 0) << Err();
    ASSERT_EQ(CountOf(found), 2);
    EXPECT_EQ(OpenCount(), count + 2);
    EXPECT_EQ(KeyOf(ElementOf(found, 1)), KeyOf(made[1]));
    ASSERT_EQ(Query("*", &found), 0);
    EXPECT_EQ(CountOf(found), 3);
    EXPECT_EQ(OpenCount(), count + 3); // the first two went with the old array
    // A count of 4 bytes and three refnums of 4 bytes each: 16.
    EXPECT_EQ(AZGetHandleSize(found), 4 + 3 * 4);

    // The double's language: a condition on a scalar property.
    EXPECT_EQ(X().DataObjSetProperty(made[0], Str("l3"), Value(LE<int32_t>(7)), 0, 0, ErrOut()), 0);
    EXPECT_EQ(X().DataObjSetProperty(made[1], Str("text"), Value({'h', 'i'}), 0, 0, ErrOut()), 0);
    // A condition that nothing meets is a success with count 0, while an unknown type or property
    // is an error.
    struct Case {
        const char* query;
        int32_t result, count;
    } cases[] = {{"Sample where l3 = 7", 0, 1}, {"Sample where l3 = 8", 0, 0}, {"Sample where text = 'hi'", 0, 1},
                 {"", 0, 3},  {"Nothing", -2557, 0}, {"Sample where nothing = 1", -2557, 0}};
    for (const Case& c : cases) {
        // Kept because a failed query overwrites found without freeing what it held. For "Nothing"
        // this is the array of three from the query before it; for the last case it is the empty
        // array that "Nothing" left.
        HostHandle before = found;
        EXPECT_EQ(Query(c.query, &found), c.result) << c.query;
        EXPECT_EQ(CountOf(found), c.count) << c.query;
        if (c.result != 0) {
            EXPECT_EQ(AZGetHandleSize(found), 8);
            EXPECT_EQ(Err(), "Storage query");
            CloseArray(before); // left to the caller by the failed query
        }
    }
    CloseArray(found);
    // Back to the count before the first query: the arrays have given back all their refnums and
    // only those in made are open.
    EXPECT_EQ(OpenCount(), count);
    for (Refnum r : made)
        CloseObj(r);
}

TEST_F(Queries, ADeletionRefusesQueriesUntilACommitOrADisconnect)
{
    Refnum a = NewObject(storage_);
    Refnum b = NewObject(storage_);
    CloseObj(NewObject(storage_)); // closing does not delete
    HostHandle found = nullptr;
    EXPECT_EQ(X().DataObjDel(a, ErrOut()), 0);
    EXPECT_EQ(Query("", &found), -2578);
    EXPECT_EQ(CountOf(found), 0);
    EXPECT_EQ(Err(), "Storage query");
    EXPECT_EQ(X().StorageCommitTransaction(storage_, ErrOut()), 0);
    EXPECT_EQ(Query("", &found), 0);
    // b and the object whose refnum was closed at once; a went with the deletion.
    EXPECT_EQ(CountOf(found), 2);
    CloseArray(found);
    // The array is closed, so the handle must not reach the next query as an array to release.
    found = nullptr;
    CloseObj(a);
    CloseObj(b);

    Refnum held = Connected("held", 1, 1);
    Refnum c = NewObject(held);
    EXPECT_EQ(X().DataObjDel(c, ErrOut()), 0);
    EXPECT_EQ(X().StorageCommitTransaction(held, ErrOut()), 0); // mode 1: nothing is committed
    // The commit reports success but the deletion is still pending, so the query stays refused.
    // Disconnecting and connecting the same refnum again lifts that.
    EXPECT_EQ(X().StorageQuery(held, Str(""), &found, ErrOut()), -2578);
    EXPECT_EQ(X().StorageDisconnect(held, ErrOut()), 0);
    EXPECT_EQ(X().StorageConnect(held, Str("held"), Str("memory"), 1, 0, ErrOut()), 0);
    EXPECT_EQ(X().StorageQuery(held, Str(""), &found, ErrOut()), 0);
    CloseArray(found);
    CloseObj(c);
    Close(held);
}

TEST_F(Queries, AQueryThatFailsBeforeItsAnswerLeavesTheCallersArray)
{
    Refnum made[2] = {NewObject(storage_), NewObject(storage_)};
    // Taken before the query, so its two refnums show as count + 2 for as long as the array lives.
    const int32_t count = OpenCount();
    HostHandle found = nullptr;
    ASSERT_EQ(Query("", &found), 0);
    // Failures before the store answers: out receives an empty array of 8
    // bytes; the array that was there and its refnums are not freed.
    struct Case {
        const char* what;
        HostStringHandle query;
        int32_t result;
    } cases[] = {{"the store refuses the query", Str("Nothing"), -2557},
                 {"no query text", nullptr, -2566},
                 {"not a storage", Str(""), -2553}};
    for (const Case& c : cases) {
        HostHandle earlier = found;
        // The expected result picks the storage: the -2553 case passes a null refnum, the others
        // the connected one.
        Refnum storage = c.result == -2553 ? nullptr : storage_;
        EXPECT_EQ(X().StorageQuery(storage, c.query, &found, ErrOut()), c.result) << c.what;
        EXPECT_EQ(Err(), "Storage query") << c.what;
        ASSERT_NE(found, earlier) << c.what;
        EXPECT_EQ(AZGetHandleSize(found), 8) << c.what;
        EXPECT_EQ(CountOf(found), 0) << c.what;
        // Checked with ASSERT because the lines below read through the handle, which would not be
        // valid if the array had been freed.
        ASSERT_EQ(DSCheckHandle(earlier), 0) << c.what;
        ASSERT_EQ(CountOf(earlier), 2) << c.what;
        EXPECT_EQ(KeyOf(ElementOf(earlier, 1)), KeyOf(made[1])) << c.what;
        EXPECT_EQ(OpenCount(), count + 2) << c.what;
        CloseArray(found);
        // The empty array is closed and the old one put back, so every case starts with the same
        // two live refnums.
        found = earlier;
    }
    // Refused for a deletion: the same.
    EXPECT_EQ(X().DataObjDel(made[0], ErrOut()), 0);
    HostHandle earlier = found;
    EXPECT_EQ(Query("", &found), -2578);
    EXPECT_EQ(AZGetHandleSize(found), 8);
    ASSERT_EQ(DSCheckHandle(earlier), 0);
    // Element 1 is looked at because the object behind element 0 has just been deleted.
    EXPECT_EQ(KeyOf(ElementOf(earlier, 1)), KeyOf(made[1]));
    CloseArray(found);
    found = earlier;
    // Lifts the refusal, so that the next query gets as far as an answer and fails only while the
    // refnums are made.
    ASSERT_EQ(X().StorageCommitTransaction(storage_, ErrOut()), 0);
    // A failure once the answer is there: the caller's array was released,
    // and the one made here goes with the refnums it held.
    HostStringHandle all = Str("");
    engine_.FailCall("DSNewHClr", 2); // the array, then the first refnum
    EXPECT_EQ(X().StorageQuery(storage_, all, &found, ErrOut()), -2568);
    // Here the old array is gone, unlike in the cases above, and found holds an empty one. The
    // count is back to where it was before the first query.
    EXPECT_NE(DSCheckHandle(earlier), 0);
    EXPECT_EQ(AZGetHandleSize(found), 8);
    EXPECT_EQ(OpenCount(), count);
    CloseArray(found);
    for (Refnum r : made)
        CloseObj(r);
}

TEST_F(Queries, ARefnumArrayThatCannotBeFilledGivesTheFirstFailureAndCountsNothing)
{
    // The objects stay in the store while their refnums are closed, so the storage has no refnums
    // under it before the query.
    for (int i = 0; i < 3; ++i)
        CloseObj(NewObject(storage_));
    const int32_t count = OpenCount();
    HostHandle found = nullptr;
    // The array, the first refnum, then the second refnum's handle fails.
    HostStringHandle all = Str("");
    engine_.FailCall("DSNewHClr", 3);
    EXPECT_EQ(X().StorageQuery(storage_, all, &found, ErrOut()), -2568);
    EXPECT_EQ(OpenCount(), count);
    EXPECT_EQ(CountOf(found), 0);
    int32_t children = -1;
    EXPECT_EQ(X().GetStorageProps(storage_, 0, 4, &children), 0);
    // The first refnum had been made when the second failed; it must be taken from under the
    // storage again, not only from the array.
    EXPECT_EQ(children, 0);
    // Makes the query fail inside the store with -1304, which comes out as -2556. Set back to 0
    // afterwards so that it does not affect later calls.
    Stq().EntryError("stqCreateInstList", -1304);
    EXPECT_EQ(Query("", &found), -2556);
    Stq().EntryError("stqCreateInstList", 0);
    EXPECT_EQ(OpenCount(), count);
    CloseArray(found);
}

TEST_F(Queries, ObjectTypesWithTheirBases)
{
    HostHandle list = nullptr;
    ASSERT_EQ(X().StorageGetObjectTypes(storage_, &list, ErrOut()), 0);
    // A count of 4 bytes and three records of 9: a handle for the name, a handle for the base and
    // one byte. 4 + 3 * 9 = 31.
    EXPECT_EQ(AZGetHandleSize(list), 31);
    // A failing base query other than "no base" leaves the record without it.
    Stq().ThrowAt(nullptr, "Type.base", 2, -1100);
    HostHandle old = list;
    ASSERT_EQ(X().StorageGetObjectTypes(storage_, &list, ErrOut()), 0);
    EXPECT_NE(DSCheckHandle(old), 0);
    // The second record begins at 4 + 9 = 13. Its name is there, but the base handle at 17 is null
    // and the byte at 21 is 0.
    EXPECT_EQ(StrOf(HandleAt(list, 4 + 9)), "Sample");
    EXPECT_EQ(HandleAt(list, 4 + 9 + 4), nullptr);
    EXPECT_EQ(static_cast<uint8_t*>(*list)[4 + 9 + 8], 0);
    // A name that cannot be stored fails the list; an empty one is left.
    engine_.FailCall("DSSetHandleSize", 4);
    EXPECT_EQ(X().StorageGetObjectTypes(storage_, &list, ErrOut()), -2500);
    EXPECT_EQ(Err(), "Get object types");
    EXPECT_EQ(CountOf(list), 0);
    // The count is 0, but the block keeps room for one record: 4 + 9 = 13.
    EXPECT_EQ(AZGetHandleSize(list), 13);
    OwnRecordList(list, kObjectTypeList);
}

TEST_F(Queries, PropertyTypesWithTheirAttributesReferencesAndAllowedTexts)
{
    HostHandle list = nullptr;
    ASSERT_EQ(X().StorageGetPropertyTypes(storage_, Str("Sample"), &list, ErrOut()), 0) << Err();
    OwnRecordList(list, kPropertyTypeList);
    const int32_t n = CountOf(list);
    EXPECT_EQ(AZGetHandleSize(list), 4 + 24 * n);
    int32_t seen = 0;
    for (int32_t i = 0; i < n; ++i) {
        // Records of 24 bytes follow the count. The name is at 0, the kind at 4, the referenced
        // type at 8, two integers at 12 and 16, and the allowed texts at 20.
        const int32_t r = 4 + 24 * i;
        const std::string name = StrOf(HandleAt(list, r));
        HostHandle allowed = HandleAt(list, r + 20);
        if (name == "l3") {
            EXPECT_EQ(StrOf(HandleAt(list, r + 4)), "scalar");
            EXPECT_EQ(IntAt(list, r + 16), 3);
            EXPECT_EQ(HandleAt(list, r + 8), nullptr);
            EXPECT_EQ(allowed, nullptr);
            ++seen;
        } else if (name == "tag") {
            EXPECT_EQ(IntAt(list, r + 16), 24);
            EXPECT_EQ(IntAt(list, r + 12), 2); // the definition's second value
            ASSERT_NE(allowed, nullptr);
            ASSERT_EQ(CountOf(allowed), 3);
            EXPECT_EQ(StrOf(ElementOf(allowed, 0)) + StrOf(ElementOf(allowed, 1)) + StrOf(ElementOf(allowed, 2)),
                      "abc");
            ++seen;
        } else if (name == "mark") {
            // An array with count 0 is not the same as the null handle of "l3": here there is a
            // list, but it is empty.
            ASSERT_NE(allowed, nullptr);
            EXPECT_EQ(CountOf(allowed), 0);
            ++seen;
        } else if (name == "link") {
            EXPECT_EQ(IntAt(list, r + 16), 40);
            EXPECT_EQ(StrOf(HandleAt(list, r + 8)), "Sample");
            ++seen;
        } else if (name == "series") {
            EXPECT_EQ(StrOf(HandleAt(list, r + 4)), "array");
            ++seen;
        }
    }
    // The branches check nothing when a name is absent, so this makes sure that all five
    // properties were met.
    EXPECT_EQ(seen, 5);

    // list already belongs to the fixture, so the next list gets a handle of its own.
    HostHandle part = nullptr;
    ASSERT_EQ(X().StorageGetPropertyTypes(storage_, Str("Part"), &part, ErrOut()), 0);
    EXPECT_EQ(CountOf(part), 2);
    // Two records: 4 + 2 * 24 = 52. The empty list further down keeps the room of one, 4 + 24 =
    // 28, with count 0.
    EXPECT_EQ(AZGetHandleSize(part), 52);
    // A type that the schema does not have: an empty list.
    EXPECT_EQ(X().StorageGetPropertyTypes(storage_, Str("Nothing"), &part, ErrOut()), -2500);
    EXPECT_EQ(Err(), "List properties");
    EXPECT_EQ(AZGetHandleSize(part), 28);
    EXPECT_EQ(CountOf(part), 0);
    OwnHandle(part);
    EXPECT_EQ(X().StorageGetPropertyTypes(storage_, nullptr, &part, ErrOut()), -2566);
    OwnHandle(part);
}

TEST_F(Queries, ObjectsMadeAndFoundAndTheirFailureForms)
{
    Refnum a = NewObject(storage_);
    const std::string key = KeyOf(a);
    Refnum again = nullptr;
    // Gives a second refnum for the same object; closing it leaves a usable.
    ASSERT_EQ(X().StorageGetObjectFromKey(storage_, Str(key), &again, ErrOut()), 0);
    EXPECT_EQ(KeyOf(again), key);
    CloseObj(again);

    struct Case {
        const char* what;
        int32_t result;
        const char* text;
    } cases[] = {{"unknown type", -2500, "Storage query"}, {"unknown key", -2569, "ID to refnum"}};
    Refnum empty[2] = {};
    EXPECT_EQ(X().StorageCreateObject(storage_, Str("Nothing"), &empty[0], ErrOut()), cases[0].result);
    EXPECT_EQ(Err(), cases[0].text);
    EXPECT_EQ(X().StorageGetObjectFromKey(storage_, Str("K99"), &empty[1], ErrOut()), cases[1].result);
    EXPECT_EQ(Err(), cases[1].text);
    int32_t children = 0;
    EXPECT_EQ(X().GetStorageProps(storage_, 0, 4, &children), 0);
    EXPECT_EQ(children, 3); // the object and the two empty refnums
    for (Refnum r : empty) {
        ASSERT_NE(r, nullptr);
        // The refnums of the failed calls are open but have no object, so there is nothing to
        // delete and they only need closing.
        EXPECT_EQ(X().DataObjDel(r, ErrOut()), -2553);
        CloseObj(r);
    }

    // An object whose name cannot be set is deleted again: no duplicate.
    Stq().ThrowAt(nullptr, "ExtendedObject.setText", 1, -1302);
    Refnum failed = nullptr;
    EXPECT_EQ(X().StorageCreateObject(storage_, Str("Sample"), &failed, ErrOut()), -2561);
    CloseObj(failed);
    // Taking the half-made object back is a deletion too, so a commit is needed before the query
    // can show that a alone is left.
    EXPECT_EQ(X().StorageCommitTransaction(storage_, ErrOut()), 0);
    HostHandle found = nullptr;
    EXPECT_EQ(X().StorageQuery(storage_, Str(""), &found, ErrOut()), 0);
    EXPECT_EQ(CountOf(found), 1);
    CloseArray(found);
    CloseObj(a);

    // Not a connected storage.
    Refnum idle = nullptr;
    // Opened but never connected: a real refnum that must still be refused with -2553.
    ASSERT_EQ(X().OpenStorage(0, &idle), 0);
    Refnum none = nullptr;
    EXPECT_EQ(X().StorageCreateObject(idle, Str("Sample"), &none, ErrOut()), -2553);
    CloseObj(none);
    // The key is null as well, but the storage is checked first, so the result is -2553. The same
    // null key on the connected storage gives -2566.
    EXPECT_EQ(X().StorageGetObjectFromKey(idle, nullptr, &none, ErrOut()), -2553);
    CloseObj(none);
    EXPECT_EQ(X().StorageGetObjectFromKey(storage_, nullptr, &none, ErrOut()), -2566);
    CloseObj(none);
    Close(idle);
}

} // namespace
