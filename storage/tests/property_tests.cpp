// Reading and writing one scalar property: the type used, the value handed
// out, the failure value, and what a write refuses.
#include "store_fixture.h"

using namespace storagetest;

namespace {

const Bytes kFailureValue = {0, 0, 0, 0};

class Properties : public StoredObjectTest {
protected:
    struct Read {
        int32_t result;
        int32_t type;
        Bytes bytes;
        int32_t valueSize; // allocated bytes of the one value
    };
    Read Get(Refnum object, HostStringHandle name, int32_t typeBefore = -1)
    {
        Read r{0, typeBefore, {}, 0};
        HostHandle value = nullptr;
        r.result = X().DataObjGetProperty(object, name, &r.type, &value, ErrOut());
        OwnArray(value);
        EXPECT_EQ(CountOf(value), 1);
        r.bytes = BytesOf(ElementOf(value, 0));
        r.valueSize = AZGetHandleSize(ElementOf(value, 0));
        return r;
    }
    Read Get(const char* name) { return Get(object_, Str(name)); }
    int32_t Set(const char* name, const Bytes& value, int32_t type, int32_t create = 0)
    {
        return X().DataObjSetProperty(object_, Str(name), Value(value), type, create, ErrOut());
    }
};

TEST_F(Properties, AValueIsHandedOutAsOneElementWithASpareByte)
{
    ASSERT_EQ(Set("l3", {7, 0, 0, 0}, 0), 0);
    Read r = Get("l3");
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.type, 3);
    EXPECT_EQ(r.bytes, (Bytes{0x07, 0x00, 0x00, 0x00}));
    EXPECT_EQ(r.valueSize, 9);
    // Texts: the multibyte form, allocated to fit; an empty text is count 0.
    ASSERT_EQ(Set("text", {'a', 'b', 'c'}, 0), 0);
    r = Get("text");
    EXPECT_EQ(r.bytes, (Bytes{'a', 'b', 'c'}));
    EXPECT_EQ(r.valueSize, 7);
    ASSERT_EQ(Set("text", {}, 0), 0);
    r = Get("text");
    EXPECT_EQ(r.result, 0);
    EXPECT_TRUE(r.bytes.empty());
}

TEST_F(Properties, ReadsThatGiveTheFailureValue)
{
    Refnum empty = nullptr;
    ASSERT_EQ(X().OpenDataObj(0, &empty), 0);
    struct Case {
        const char* what;
        Refnum object;
        HostStringHandle name;
        int32_t result, type; // -1: the type output untouched
    } cases[] = {
        {"8-byte integer", object_, Str("q4"), -2554, 4},
        {"unsigned 8-byte integer", object_, Str("uq8"), -2554, 8},
        {"not one element", object_, Str("series"), 2552, 3},
        {"a reference", object_, Str("link"), 2552, 40},
        {"no such property", object_, Str("nothing"), -2563, -1},
        {"empty refnum", empty, Str("l3"), -2553, -1},
        {"no refnum", nullptr, Str("l3"), -2553, -1},
        {"name not live", object_, nullptr, -2566, -1},
    };
    for (const Case& c : cases) {
        Read r = Get(c.object, c.name);
        EXPECT_EQ(r.result, c.result) << c.what;
        EXPECT_EQ(r.type, c.type) << c.what;
        EXPECT_EQ(r.bytes, kFailureValue) << c.what;
        EXPECT_EQ(r.valueSize, 9) << c.what;
        EXPECT_EQ(Err(), "Get property") << c.what;
    }
    CloseObj(empty);
}

TEST_F(Properties, OutputsThatCannotBeMadeOrFilled)
{
    ASSERT_EQ(Set("text", {'t'}, 0), 0);
    struct Case {
        const char* service;
        int32_t nth, result;
    } cases[] = {{"DSNewHClr", 1, -2568}, {"DSNewHClr", 2, -2568}, {"DSSetHandleSize", 1, -2500}};
    // The names are made first: the engine's next calls are the library's.
    for (const Case& c : cases) {
        HostStringHandle name = Str("text");
        engine_.FailCall(c.service, c.nth);
        Read r = Get(object_, name);
        engine_.Reset();
        EXPECT_EQ(r.result, c.result) << c.service << c.nth;
        EXPECT_EQ(r.bytes, kFailureValue) << c.service << c.nth;
    }
    // The name cannot be copied out of its handle.
    HostStringHandle name = Str("text");
    engine_.FailCall("DSNewPClr", 1);
    EXPECT_EQ(Get(object_, name).result, -2500);
    // No error text can be had.
    HostStringHandle q4 = Str("q4");
    engine_.FailCall("DSNewHClr", 3);
    HostHandle value = nullptr;
    int32_t type = 0;
    HostStringHandle noText = nullptr;
    EXPECT_EQ(X().DataObjGetProperty(object_, q4, &type, &value, &noText), -2500);
    OwnArray(value);
}

TEST_F(Properties, TheTypeOfAWrite)
{
    Stq().ClearLog();
    // 0: the property's own type; anything else as given.
    EXPECT_EQ(Set("ul7", {1, 2, 3, 4}, 0), 0);
    EXPECT_EQ(Set("l3", {5, 0, 0, 0}, 7), 0);
    const std::string log = Stq().CallLog();
    EXPECT_NE(log.find("ExtendedObject.setType7\n"), std::string::npos);
    EXPECT_EQ(log.find("ExtendedObject.setType3\n"), std::string::npos);
    EXPECT_EQ(Get("l3").bytes, (Bytes{5, 0, 0, 0}));
    // The store refuses a value of another width: -1002.
    EXPECT_EQ(Set("l3", {1}, 1), -2551);
    EXPECT_EQ(Err(), "Set property (prim)");
    EXPECT_EQ(Set("link", {1, 2, 3, 4}, 0), -2554);
    EXPECT_EQ(Set("l3", {1, 2, 3, 4}, 40), -2554);
}

TEST_F(Properties, MissingPropertiesAndCreation)
{
    EXPECT_EQ(Set("extra", {9, 0, 0, 0}, 7, 2), -2563);
    EXPECT_EQ(Err(), "Set property (prim)");
    EXPECT_EQ(Set("extra", {9, 0, 0, 0}, 0, 1), -2554);
    EXPECT_EQ(Set("extra", {9, 0, 0, 0}, 7, 1), 0);
    Read r = Get("extra");
    EXPECT_EQ(r.type, 7);
    EXPECT_EQ(r.bytes, (Bytes{9, 0, 0, 0}));
    // An add that fails inside the store: the setter is called all the same
    // and its error is the result.
    Stq().ThrowAt(nullptr, "ExtendedObject.addProperty", 1, -1500);
    EXPECT_EQ(Set("other", {1, 0}, 6, 1), -2550);
    Stq().ThrowAt(nullptr, "ExtendedObject.addProperty", 1, -1500);
    EXPECT_EQ(Set("extra", {3, 0, 0, 0}, 7, 1), 0); // added before: the failed add does not matter
    EXPECT_EQ(Get("extra").bytes, (Bytes{3, 0, 0, 0}));
}

TEST_F(Properties, ValuesShorterThanTheirTypeChangeNothing)
{
    ASSERT_EQ(Set("d10", {1, 2, 3, 4, 5, 6, 7, 8}, 0), 0);
    ASSERT_EQ(Set("l3", {4, 0, 0, 0}, 0), 0);
    struct Case {
        const char* name;
        Bytes value;
        int32_t stated, type, create;
    } cases[] = {
        {"d10", {1, 2, 3, 4}, 4, 0, 0},
        {"d10", {1, 2, 3, 4, 5, 6, 7, 8}, 7, 10, 0}, // the count says less than there is
        {"d10", {1, 2, 3, 4}, 8, 0, 0},              // the count says more than the block holds
        {"l3", {1, 2, 3, 4}, -1, 0, 0},
        {"rec", {1, 2, 3}, 3, 0, 0},
        {"fresh", {1}, 1, 3, 1}, // nothing is added either
    };
    for (const Case& c : cases) {
        EXPECT_EQ(X().DataObjSetProperty(object_, Str(c.name), Value(c.value, c.stated), c.type, c.create, ErrOut()),
                  -2566)
            << c.name;
        EXPECT_EQ(Err(), "Set property (prim)");
    }
    EXPECT_EQ(Get("d10").bytes, (Bytes{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(Get("l3").bytes, (Bytes{4, 0, 0, 0}));
    EXPECT_EQ(Get("fresh").result, -2563);
    // Handles that are not live.
    EXPECT_EQ(X().DataObjSetProperty(object_, Str("l3"), nullptr, 0, 0, ErrOut()), -2566);
    EXPECT_EQ(X().DataObjSetProperty(object_, nullptr, Value({1, 0, 0, 0}), 0, 0, ErrOut()), -2566);
    EXPECT_EQ(X().DataObjSetProperty(nullptr, Str("l3"), Value({1, 0, 0, 0}), 0, 0, ErrOut()), -2553);
}

} // namespace
