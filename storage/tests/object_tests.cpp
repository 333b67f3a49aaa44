// References, children, deletions, and what GetDataObj tells of a refnum.
#include "store_fixture.h"

using namespace storagetest;

namespace {

// Runs the exported data object calls against a connected storage and checks the result codes, the
// error texts and the number of open refnums. References are written and read back through the
// "link" property, children go through "parts", and GetDataObj is asked about the refnums
// themselves. The tests start from storage_ and object_ of the fixture and often take OpenCount
// first, so that later differences show which refnums a call made or released. A refnum whose
// object was deleted, or whose storage was closed, must answer -2553.
class Objects : public StoredObjectTest {
protected:
    int32_t GetRef(Refnum object, HostHandle* out)
    {
        return X().DataObjGetRef(object, Str("link"), out, ErrOut());
    }
    int32_t SetRef(const std::vector<Refnum>& targets)
    {
        std::vector<HostHandle> elements;
        // A null target goes in as a null element, so a test can also pass targets that the
        // library has to leave out.
        for (Refnum t : targets)
            elements.push_back(static_cast<HostHandle>(t));
        HostHandle array = ArrayOf(elements);
        return X().DataObjSetRef(object_, Str("link"), &array, ErrOut());
    }
    std::string TextOf(Refnum refnum, int32_t selector, int32_t* result)
    {
        // Starts as null, so the library has to make the text handle itself; the fixture then owns
        // whatever was written.
        HostStringHandle text = nullptr;
        *result = X().GetDataObj(refnum, 0, selector, &text);
        OwnHandle(reinterpret_cast<HostHandle>(text));
        return StrOf(text);
    }
};

TEST_F(Objects, ReferencesOutAndBack)
{
    Refnum t[3] = {NewObject(storage_), NewObject(storage_), NewObject(storage_)};
    ASSERT_EQ(SetRef({t[0], t[1], t[2]}), 0) << Err();
    // Taken once the three targets are open, so any later difference comes from the refnums that
    // the reads make.
    const int32_t count = OpenCount();
    HostHandle out = nullptr;
    ASSERT_EQ(GetRef(object_, &out), 0) << Err();
    ASSERT_EQ(CountOf(out), 3);
    EXPECT_EQ(OpenCount(), count + 3);
    for (int32_t i = 0; i < 3; ++i) {
        Refnum r = ElementOf(out, i);
        // The read hands out new refnums instead of the ones in t, which is why the count rises by
        // 3 and the objects are compared by key.
        EXPECT_EQ(KeyOf(r), KeyOf(t[i]));
        Refnum owner = nullptr;
        EXPECT_EQ(X().GetDataObj(r, 0, 0x12, &owner), 0);
        EXPECT_EQ(owner, storage_);
    }
    // Into the same output: the refnums of the first read are freed first
    // (and counted down there); closing them later changes nothing.
    Refnum earlier = ElementOf(out, 0);
    ASSERT_EQ(GetRef(object_, &out), 0);
    EXPECT_EQ(OpenCount(), count + 3);
    // The second read released three refnums and made three, so the count stays at count + 3 and
    // the old refnum is refused.
    EXPECT_EQ(X().CloseDataObj(earlier), -2553);
    EXPECT_EQ(OpenCount(), count + 3);

    // Only usable refnums become targets.
    Refnum empty = nullptr;
    ASSERT_EQ(X().OpenDataObj(0, &empty), 0);
    // Of the three only t[1] has an object: empty is open but holds none, and the last is null.
    // The call still succeeds, and the read gives one element.
    ASSERT_EQ(SetRef({t[1], empty, nullptr}), 0);
    ASSERT_EQ(GetRef(object_, &out), 0);
    ASSERT_EQ(CountOf(out), 1);
    EXPECT_EQ(KeyOf(ElementOf(out, 0)), KeyOf(t[1]));
    // No targets: 2552 and an empty array of 8 bytes.
    ASSERT_EQ(SetRef({}), 0);
    EXPECT_EQ(GetRef(object_, &out), 2552);
    EXPECT_EQ(CountOf(out), 0);
    EXPECT_EQ(AZGetHandleSize(out), 8);
    EXPECT_EQ(Err(), "Get property (ref)");
    CloseArray(out);
    // The one left over is empty, opened after count was taken; the read with no targets released
    // the refnum of the read before it.
    EXPECT_EQ(OpenCount(), count + 1);
    for (Refnum r : t)
        CloseObj(r);
    CloseObj(empty);
}

TEST_F(Objects, ReferenceArgumentsAndFailures)
{
    Refnum target = NewObject(storage_);
    ASSERT_EQ(SetRef({target}), 0);
    HostHandle out = nullptr;
    EXPECT_EQ(X().DataObjGetRef(object_, nullptr, &out, ErrOut()), -2566);
    EXPECT_EQ(CountOf(out), 0);
    EXPECT_EQ(X().DataObjGetRef(object_, Str("l3"), &out, ErrOut()), -2563); // not a reference
    EXPECT_EQ(X().DataObjGetRef(nullptr, Str("link"), &out, ErrOut()), -2553);
    // A refnum that cannot be made part-way: the first one stays nowhere.
    const int32_t count = OpenCount();
    // Made before the failure is set, so that the engine calls counted from there are the
    // library's own.
    HostStringHandle link = Str("link");
    engine_.FailCall("DSNewHClr", 2);
    EXPECT_EQ(X().DataObjGetRef(object_, link, &out, ErrOut()), -2568);
    EXPECT_EQ(OpenCount(), count);
    CloseArray(out);

    // A null handle behind a good pointer and a null pointer are refused alike with -2566.
    HostHandle none = nullptr;
    EXPECT_EQ(X().DataObjSetRef(object_, Str("link"), &none, ErrOut()), -2566);
    EXPECT_EQ(Err(), "Set property (ref)");
    EXPECT_EQ(X().DataObjSetRef(object_, Str("link"), nullptr, ErrOut()), -2566);
    HostHandle targets = ArrayOf({static_cast<HostHandle>(target)});
    EXPECT_EQ(X().DataObjSetRef(object_, nullptr, &targets, ErrOut()), -2566);
    EXPECT_EQ(X().DataObjSetRef(object_, Str("l3"), &targets, ErrOut()), -2550); // -1601 from the store
    // The object is made to refer to itself, which is accepted. It also shows that the array was
    // not the cause of the refusals above.
    EXPECT_EQ(X().DataObjSetRef(target, Str("link"), &targets, ErrOut()), 0);
    CloseObj(target);
}

TEST_F(Objects, ChildrenAndTheirFailureForms)
{
    // With an empty type name the child under "parts" comes out as a "Part"; a stated name is used
    // as given.
    struct Case {
        const char* typeName;
        const char* type;
    } cases[] = {{"", "Part"}, {"Sample", "Sample"}};
    for (const Case& c : cases) {
        Refnum child = nullptr;
        ASSERT_EQ(X().DataObjCreateChild(object_, Str("parts"), &child, Str(c.typeName), ErrOut()), 0) << Err();
        int32_t r = 0;
        EXPECT_EQ(TextOf(child, 0x10, &r), c.type);
        int32_t type = 0;
        HostHandle name = nullptr;
        // A new child already has a name, set to the empty text: the read succeeds and its element
        // holds no bytes.
        EXPECT_EQ(X().DataObjGetProperty(child, Str("name"), &type, &name, ErrOut()), 0);
        OwnArray(name);
        EXPECT_EQ(BytesOf(ElementOf(name, 0)), Bytes{});
        // Deleting takes the object away but leaves the refnum to the caller, who still has to
        // close it.
        EXPECT_EQ(X().DataObjDelChild(object_, child, Str("parts"), ErrOut()), 0) << Err();
        EXPECT_EQ(X().DataObjDel(child, ErrOut()), -2553); // deleted: no longer usable
        CloseObj(child);
    }
    EXPECT_EQ(X().StorageCommitTransaction(storage_, ErrOut()), 0);

    int32_t children = 0;
    EXPECT_EQ(X().GetStorageProps(storage_, 0, 4, &children), 0);
    // Selector 4 counts the refnums under the storage. The children of the loop are closed, so
    // object_ is the one left.
    EXPECT_EQ(children, 1);
    // The store's -1302 comes out as -2561, and the output still receives a refnum that has to be
    // closed.
    Stq().ThrowAt(nullptr, "Object.createChild", 1, -1302);
    Refnum failed = nullptr;
    EXPECT_EQ(X().DataObjCreateChild(object_, Str("parts"), &failed, Str(""), ErrOut()), -2561);
    EXPECT_EQ(Err(), "Create child object");
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(X().GetStorageProps(storage_, 0, 4, &children), 0);
    EXPECT_EQ(children, 2); // an empty refnum under the parent's storage
    CloseObj(failed);

    // A child whose name cannot be set is deleted again.
    Stq().ThrowAt(nullptr, "ExtendedObject.setText", 1, -4112);
    EXPECT_EQ(X().DataObjCreateChild(object_, Str("parts"), &failed, Str("Sample"), ErrOut()), -2556);
    CloseObj(failed);
    // A deletion makes the storage refuse queries until a commit, so this has to come before the
    // query below.
    EXPECT_EQ(X().StorageCommitTransaction(storage_, ErrOut()), 0);
    HostHandle found = nullptr;
    EXPECT_EQ(X().StorageQuery(storage_, Str(""), &found, ErrOut()), 0);
    EXPECT_EQ(CountOf(found), 1); // the parent alone
    CloseArray(found);

    Refnum none = nullptr;
    // As after the failed creation above, the output is closed after each refusal, so no empty
    // refnum stays open.
    EXPECT_EQ(X().DataObjCreateChild(object_, nullptr, &none, Str(""), ErrOut()), -2566);
    CloseObj(none);
    EXPECT_EQ(X().DataObjCreateChild(object_, Str("parts"), &none, nullptr, ErrOut()), -2566);
    CloseObj(none);
    EXPECT_EQ(X().DataObjCreateChild(nullptr, Str("parts"), &none, Str(""), ErrOut()), -2553);
    CloseObj(none); // under no storage
}

TEST_F(Objects, DeletionsAndTheirRefnums)
{
    // Lives in the same storage but is not among the "parts" of object_, so deleting it as a child
    // must fail.
    Refnum other = NewObject(storage_);
    Refnum child = nullptr;
    ASSERT_EQ(X().DataObjCreateChild(object_, Str("parts"), &child, Str(""), ErrOut()), 0);
    EXPECT_EQ(X().DataObjDelChild(object_, nullptr, Str("parts"), ErrOut()), -2553);
    EXPECT_EQ(Err(), "DeleteChildObject");
    EXPECT_EQ(X().DataObjDelChild(nullptr, child, Str("parts"), ErrOut()), -2553);
    // A relation that is not a live text reads as the empty one, which
    // does not hold the child.
    EXPECT_EQ(X().DataObjDelChild(object_, child, nullptr, ErrOut()), -2561);
    EXPECT_EQ(X().DataObjDelChild(object_, other, Str("parts"), ErrOut()), -2561);
    // Succeeds because the refused child deletion left the object alone. The second deletion finds
    // a refnum without an object.
    EXPECT_EQ(X().DataObjDel(other, ErrOut()), 0);
    EXPECT_EQ(X().DataObjDel(other, ErrOut()), -2553);
    EXPECT_EQ(Err(), "DeleteObject");
    HostHandle found = nullptr;
    // The deletion of other is not committed, so the query is refused, yet it still hands out an
    // array to close.
    EXPECT_EQ(X().StorageQuery(storage_, Str(""), &found, ErrOut()), -2578);
    CloseArray(found);
    CloseObj(other);
    CloseObj(child);
}

TEST_F(Objects, WhatARefnumTells)
{
    int32_t r = 0;
    // Selector 0x10 gives the type name, 0x11 the key and 0x13 the base type: here "Sample", "K1"
    // and "Thing".
    EXPECT_EQ(TextOf(object_, 0x10, &r), "Sample");
    EXPECT_EQ(r, 0);
    EXPECT_EQ(TextOf(object_, 0x11, &r), "K1");
    EXPECT_EQ(TextOf(object_, 0x13, &r), "Thing");
    Refnum thing = NewObject(storage_, "Thing");
    TextOf(thing, 0x13, &r);
    EXPECT_EQ(r, -2500); // no base type
    CloseObj(thing);

    // 0x12: the owning storage's own handle, counted once.
    const int32_t count = OpenCount();
    Refnum owner = nullptr;
    EXPECT_EQ(X().GetDataObj(object_, 0, 0x12, &owner), 0);
    EXPECT_EQ(owner, storage_);
    EXPECT_EQ(OpenCount(), count);
    // Not usable: a new storage refnum for 0x12, nothing written otherwise.
    Refnum empty = nullptr;
    ASSERT_EQ(X().OpenDataObj(0, &empty), 0);
    Refnum fresh = nullptr;
    EXPECT_EQ(X().GetDataObj(empty, 0, 0x12, &fresh), -2553);
    ASSERT_NE(fresh, nullptr);
    // The two are empty and fresh. The second is a storage refnum, so it is closed with Close and
    // not with CloseObj.
    EXPECT_EQ(OpenCount(), count + 2);
    Close(fresh);
    HostStringHandle untouched = nullptr;
    EXPECT_EQ(X().GetDataObj(empty, 0, 0x10, &untouched), -2553);
    EXPECT_EQ(untouched, nullptr);
    // 0x0F and 0x14 lie just outside the selectors 0x10 to 0x13. An unknown selector must fail
    // without touching the output.
    for (int32_t selector : {0x0F, 0x14, 0}) {
        EXPECT_EQ(X().GetDataObj(object_, 0, selector, &untouched), -2500) << selector;
        EXPECT_EQ(untouched, nullptr);
    }
    CloseObj(empty);
    // The text written into a live handle; a handle that cannot be made or
    // a text that cannot be stored fail.
    HostStringHandle text = Str("old");
    EXPECT_EQ(X().GetDataObj(object_, 0, 0x10, &text), 0);
    EXPECT_EQ(StrOf(text), "Sample");
    // When the live handle cannot be resized for the key, the text from the call before stays in
    // it.
    engine_.FailCall("DSSetHandleSize", 1);
    EXPECT_EQ(X().GetDataObj(object_, 0, 0x11, &text), -2500);
    EXPECT_EQ(StrOf(text), "Sample");
    // The output is null here, so the library has to make a handle first, and that is the step
    // that fails.
    engine_.FailCall("DSNewHClr", 1);
    EXPECT_EQ(X().GetDataObj(object_, 0, 0x11, &untouched), -2500);
}

TEST_F(Objects, RefnumsOfAClosedStorage)
{
    // A storage of its own, so that closing it leaves storage_ and object_ usable for the fixture.
    Refnum s = Connected("other");
    Refnum a = NewObject(s);
    Close(s);
    int32_t type = 0;
    HostHandle value = nullptr;
    // Reading, writing, deleting, following references and creating a child all give -2553 once
    // the storage is closed. Outputs are still taken over or closed, because a failed call may
    // have filled them.
    EXPECT_EQ(X().DataObjGetProperty(a, Str("l3"), &type, &value, ErrOut()), -2553);
    OwnArray(value);
    EXPECT_EQ(X().DataObjSetProperty(a, Str("l3"), Value({1, 0, 0, 0}), 0, 0, ErrOut()), -2553);
    EXPECT_EQ(X().DataObjDel(a, ErrOut()), -2553);
    HostHandle refs = nullptr;
    EXPECT_EQ(X().DataObjGetRef(a, Str("link"), &refs, ErrOut()), -2553);
    OwnHandle(refs);
    Refnum child = nullptr;
    EXPECT_EQ(X().DataObjCreateChild(a, Str("parts"), &child, Str(""), ErrOut()), -2553);
    CloseObj(child);
    CloseObj(a);
}

} // namespace
