// The storage-interface double behaves like a store: what is committed
// lasts, what is released without commit is gone; the schema, keys,
// references, children and the store-type list answer as the library
// expects; scheduled throws and the live-object count work.
#include "InterfaceRef.h"
#include "stq_interface.h"
#include "stq_double_fixture.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <optional>

using namespace qx::stq;
using W = vrk::WString;

namespace {

using storagetest::Ref;

class StqDoubleStore : public storagetest::StqDoubleTest {
protected:
    // Both helpers return an owned pointer that the caller wraps in a Ref; where a throw is
    // expected there is nothing to wrap.
    Store* Create(const wchar_t* location) { return env_->createStore(W(L"STQ"), W(L"memory"), W(location), 0); }
    Store* Open(const wchar_t* location) { return env_->openStore(W(L"STQ"), W(L"memory"), W(location), 0, 0); }
};

TEST_F(StqDoubleStore, CommittedChangesLastAndUncommittedOnesAreDropped)
{
    std::wstring key;
    {
        Ref<Store> store(Create(L"db1"));
        Ref<Object> object(store->createObject(W(L"Sample")));
        Ref<ExtendedObject> x(Extend(object.get()));
        x->setType3(W(L"l3"), 7);
        // The key is copied into a string of the test because it must outlast the block, at whose
        // end the object and the store are released.
        key = object->key().c_str();
        store->commit();
        x->setType3(W(L"l3"), 9); // not committed
    }
    // The block has released the first store, so this one shows what was committed: l3 reads 7,
    // and the later 9 is lost.
    Ref<Store> store(Open(L"db1"));
    Ref<Object> object(store->objectFromKey(W(key.c_str())));
    Ref<ExtendedObject> x(Extend(object.get()));
    Ref<Value> v(x->value(W(L"l3")));
    EXPECT_EQ(v->isScalar(), 1);
    EXPECT_EQ(v->typeCode(), 3);
    EXPECT_EQ(v->getType3(), 7);
    EXPECT_EQ(CodeOf([&] { Open(L"nowhere"); }), -1906);
    EXPECT_EQ(CodeOf([&] { Create(L"db1"); }), -4104);
    EXPECT_EQ(CodeOf([&] { store->objectFromKey(W(L"K99")); }), -1303);
}

TEST_F(StqDoubleStore, SchemaReferencesChildrenAndQueries)
{
    Ref<Store> store(Create(L"db2"));
    Ref<Schema> schema(store->schema());
    Ref<InstList> types(schema->types());
    EXPECT_EQ(types->count(), 3);
    Ref<Type> sample(schema->typeByName(W(L"Sample")));
    Ref<Type> base(sample->base());
    EXPECT_EQ(std::wstring(base->name().c_str()), L"Thing");
    // Thing is the top of the chain, and asking for its base throws instead of giving null. The
    // Ref would release the result if the call did succeed.
    EXPECT_EQ(CodeOf([&] { Ref<Type>(base->base()); }), -1800);
    EXPECT_EQ(sample->typeCode(W(L"link")), 40);
    Ref<ValueContainer> allowed(sample->allowedTexts(W(L"tag")));
    EXPECT_EQ(allowed->count(), 3);

    Ref<Object> a(store->createObject(W(L"Sample")));
    Ref<Object> b(store->createObject(W(L"Sample")));
    // The factory takes an int32 pointer; the temporary array lives until the end of the full
    // expression, long enough for the call.
    Ref<InstList> targets(reinterpret_cast<StqCreateInstListFn>(
        reinterpret_cast<void*>(GetProcAddress(module_, "stqCreateInstList")))(std::array<int32_t, 1>{}.data()));
    targets->insert(b.get());
    Ref<ExtendedObject> xa(Extend(a.get()));
    xa->setReferences(W(L"link"), targets.get());
    Ref<InstList> got(xa->instances(W(L"link")));
    EXPECT_EQ(got->count(), 1);

    Ref<Object> child(a->createChildOfType(W(L"parts"), sample.get()));
    Ref<Type> childType(schema->typeOf(child.get()));
    EXPECT_EQ(std::wstring(childType->name().c_str()), L"Sample");
    Ref<Store> extended(store.get());
    // Ref takes over a pointer without counting it. The second Ref on the same store needs this
    // extra reference, or both would release a single one.
    store->addRef();
    Ref<ExtendedObject> xs(Extend(extended.get()));
    // a, b and the child are all Samples, which gives 3. Deleting the child leaves 2, although the
    // child Ref still holds its object.
    Ref<InstList> samples(xs->instances(W(L"Sample")));
    EXPECT_EQ(samples->count(), 3);
    a->deleteChild(W(L"parts"), child.get());
    Ref<InstList> after(xs->instances(W(L"Sample")));
    EXPECT_EQ(after->count(), 2);
    EXPECT_EQ(CodeOf([&] { Ref<InstList>(xs->instances(W(L"NoType"))); }), -1500);
}

TEST_F(StqDoubleStore, ArraysTextsAndAddedProperties)
{
    Ref<Store> store(Create(L"db4"));
    Ref<Object> object(store->createObject(W(L"Sample")));
    Ref<ArrayProperty> series(object->arrayProperty(W(L"series")));
    EXPECT_EQ(series->elementType(), 3);
    auto createContainer = reinterpret_cast<StqCreateContainerFn>(
        reinterpret_cast<void*>(GetProcAddress(module_, "stqCreateContainer")));
    int32_t err = 0;
    Ref<ValueContainer> run(createContainer(&err));
    const int32_t values[] = {10, 20, 40};
    run->fillType3(values, 3);
    series->append(run.get());
    const int32_t middle[] = {30};
    // Filling again replaces the run's contents, and the array keeps what was appended earlier:
    // 10, 20, 40 becomes 10, 20, 30, 40 by the insert at index 2.
    run->fillType3(middle, 1);
    series->insert(2, run.get());
    EXPECT_EQ(series->count(), 4);
    Ref<ValueContainer> part(series->elements(1, 2));
    // Stops here on a wrong count, since copyType3 writes into an array of two.
    ASSERT_EQ(part->count(), 2);
    int32_t got[2] = {};
    part->copyType3(got);
    EXPECT_EQ(got[0], 20);
    EXPECT_EQ(got[1], 30);
    EXPECT_EQ(CodeOf([&] { series->setElementType(9); }), -2105);
    // Start 3 and length 2 would need index 4, one past the last of the four elements.
    EXPECT_EQ(CodeOf([&] { Ref<ValueContainer>(series->elements(3, 2)); }), -1000);

    Ref<ExtendedObject> x(Extend(object.get()));
    x->setText(W(L"text"), W(L"hello"));
    Ref<Value> text(x->value(W(L"text")));
    EXPECT_EQ(std::wstring(text->getText().c_str()), L"hello");
    Ref<Value> arrayValue(x->value(W(L"series")));
    EXPECT_EQ(arrayValue->isScalar(), 0);
    EXPECT_EQ(CodeOf([&] { x->setType7(W(L"extra"), 1); }), -1601);
    // The property is added to this one object: the setter was refused before and works now, while
    // the type still reports that it has none of that name.
    x->addProperty(W(L"extra"), 7);
    x->setType7(W(L"extra"), 5);
    Ref<Value> extra(x->value(W(L"extra")));
    EXPECT_EQ(extra->getType7(), 5u);
    Ref<Schema> schema(store->schema());
    Ref<Type> type(schema->typeOf(object.get()));
    EXPECT_EQ(type->hasProperty(W(L"extra")), 0);
    EXPECT_EQ(type->hasProperty(W(L"l3")), 1);
}

TEST_F(StqDoubleStore, StoreTypesOfTheConfiguration)
{
    Ref<Object> config(env_->configuration(W(L"qx.stq.config.datastore"), 0));
    Ref<ExtendedObject> x(Extend(config.get()));
    Ref<InstList> kinds(x->instances(W(L"/#data_store_manager(version='1.0.1').storetypes")));
    ASSERT_EQ(kinds->count(), 3);
    Ref<qx::stq::Unknown> first(kinds->item(0));
    Ref<ExtendedObject> k(Extend(first.get()));
    EXPECT_EQ(std::wstring(k->text(W(L"name")).c_str()), L"xml");
    EXPECT_EQ(k->byteOf(W(L"importsupported")), 1);
}

TEST_F(StqDoubleStore, ScheduledThrowsHitTheNthCall)
{
    Ref<Store> store(Create(L"db3"));
    // The 2 counts commits from the scheduling on. The throw is spent once it has hit, so the
    // third commit passes.
    stq_->ThrowAt(nullptr, "Store.commit", 2, -1402);
    EXPECT_EQ(CodeOf([&] { store->commit(); }), 0);
    EXPECT_EQ(CodeOf([&] { store->commit(); }), -1402);
    EXPECT_EQ(CodeOf([&] { store->commit(); }), 0);
    stq_->ThrowAt(store.get(), "Store.schema", 1, -4112);
    EXPECT_EQ(CodeOf([&] { Ref<Schema>(store->schema()); }), -4112);
    // The call that threw is logged as well, so the three commits stand together.
    EXPECT_NE(stq_->CallLog().find("Store.commit\nStore.commit\nStore.commit\n"), std::string::npos);
}

} // namespace
