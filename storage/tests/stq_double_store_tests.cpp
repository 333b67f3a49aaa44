// The storage-interface double's own language, runs, refusals and
// releases, as the library's exports rely on them.
#include "stq_double_fixture.h"

using namespace qx::stq;
using W = vrk::WString;

namespace {

using storagetest::Ref;

class StqDoubleBehaviour : public storagetest::StqDoubleTest {
protected:
    void SetUp() override
    {
        StqDoubleTest::SetUp();
        store_ = env_->createStore(W(L"STQ"), W(L"memory"), W(L"db"), 0);
    }
    void TearDown() override
    {
        // The store is released while the DLL is loaded and before the base class counts live
        // objects; a store still held would be reported as left over.
        store_.reset();
        StqDoubleTest::TearDown();
    }
    // A refused query throws out of instances; x is then released by unwinding, so the refusal
    // leaves no reference behind for the count in TearDown.
    int32_t Count(const wchar_t* query)
    {
        Ref<ExtendedObject> x(Extend(store_.get()));
        Ref<InstList> found(x->instances(W(query)));
        return found->count();
    }

    Ref<Store> store_;
};

TEST_F(StqDoubleBehaviour, QueriesInItsOwnLanguage)
{
    // The Refs end with each pass, yet the queries below find these objects, because the store
    // keeps them. With the Part that makes 3 + 1 = 4 for an empty query or a star.
    for (int32_t v : {3, 7, 7}) {
        Ref<Object> o(store_->createObject(W(L"Sample")));
        Ref<ExtendedObject> x(Extend(o.get()));
        x->setType3(W(L"l3"), v);
        x->setText(W(L"text"), W(v == 3 ? L"three" : L"seven"));
    }
    Ref<Object> part(store_->createObject(W(L"Part")));
    // A literal must fit the property: l3 takes a bare number and text a quoted string, and the
    // reverse is refused. l3 = 7 matches the second and third Sample, hence 2.
    struct Case {
        const wchar_t* query;
        int32_t count; // -1: refused
    } cases[] = {
        {L"", 4}, {L"*", 4}, {L"Sample", 3}, {L"  Part ", 1}, {L"Sample where l3 = 7", 2},
        {L"Sample where text = 'three'", 1}, {L"Sample where l3 = 'x'", -1}, {L"Sample where text = 3", -1},
        {L"Sample where", -1}, {L"Sample where l3 7", -1}, {L"Sample where series = 1", -1},
        {L"Sample where nothing = 1", -1}, {L"Nothing", -1},
    };
    for (const Case& c : cases) {
        if (c.count < 0)
            EXPECT_EQ(CodeOf([&] { Count(c.query); }), -1500);
        else
            EXPECT_EQ(Count(c.query), c.count);
    }
}

TEST_F(StqDoubleBehaviour, ARunIsReadFromTheStoredElements)
{
    Ref<Object> o(store_->createObject(W(L"Sample")));
    Ref<ArrayProperty> a(o->arrayProperty(W(L"a10")));
    auto create = reinterpret_cast<StqCreateContainerFn>(
        reinterpret_cast<void*>(GetProcAddress(module_, "stqCreateContainer")));
    int32_t err = 0;
    Ref<ValueContainer> run(create(&err));
    const double values[] = {1, 2, 3, 4};
    run->fillType10(values, 4);
    a->append(run.get());
    // Start 1 and length 2 pick the stored values 2 and 3.
    Ref<ValueContainer> part(a->elements(1, 2));
    a.reset(); // the run keeps what it reads alive
    o.reset();
    EXPECT_EQ(part->count(), 2);
    // The third slot is a guard that shows a copy past the two elements.
    double got[3] = {0, 0, -1};
    part->copyType10(got);
    EXPECT_EQ(got[0], 2);
    EXPECT_EQ(got[1], 3);
    EXPECT_EQ(got[2], -1); // never more than the run holds
}

TEST_F(StqDoubleBehaviour, SettersRefuseAnotherKindOrWidth)
{
    Ref<Object> o(store_->createObject(W(L"Sample")));
    Ref<ExtendedObject> x(Extend(o.get()));
    EXPECT_EQ(CodeOf([&] { x->setType7(W(L"l3"), 1); }), 0);   // same width
    EXPECT_EQ(CodeOf([&] { x->setType1(W(L"l3"), 1); }), -1002);
    EXPECT_EQ(CodeOf([&] { x->setText(W(L"l3"), W(L"1")); }), -1002);
    EXPECT_EQ(CodeOf([&] { x->setType3(W(L"text"), 1); }), -1002);
    EXPECT_EQ(CodeOf([&] { x->setType3(W(L"series"), 1); }), -1002);
}

TEST_F(StqDoubleBehaviour, AReleaseMadeToFailHasReleasedAndItsOwnReleasesAreNotLogged)
{
    Ref<Object> o(store_->createObject(W(L"Sample")));
    const int32_t live = stq_->LiveObjects();
    // detach gives up ownership without releasing. The call below consumes that one reference even
    // though it throws, so a Ref still holding it would release twice.
    Object* raw = o.detach();
    stq_->ClearLog();
    stq_->ThrowAt(nullptr, "Object.release", 1, -4112);
    EXPECT_EQ(CodeOf([&] { raw->release(); }), -4112);
    EXPECT_EQ(stq_->LiveObjects(), live - 1);
    // The object's own release of its store was neither logged nor failed.
    EXPECT_EQ(stq_->CallLog(), "Object.release\n");
}

} // namespace
