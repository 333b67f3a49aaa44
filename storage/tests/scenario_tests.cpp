// A program's use of the library from start to end, through the real
// exports over the double as a store: open, connect, the schema, objects
// and every value type, arrays in runs, references, children, commit,
// disconnect and reconnect, close.
#include "store_fixture.h"

#include <algorithm>

using namespace storagetest;

namespace {

struct ScalarRow {
    const char* property;
    int32_t type;      // given to the setter
    Bytes in;          // the value's bytes
    int32_t result;    // of the read
    Bytes out;         // what the read hands out
};

// The bytes written by hand, little-endian, as the engine lays them out.
const ScalarRow kScalars[] = {
    {"b1", 1, {0xFE}, 0, {0xFE}},
    {"w2", 2, {0x34, 0x12}, 0, {0x34, 0x12}},
    {"l3", 3, {0x07, 0x00, 0x00, 0x00}, 0, {0x07, 0x00, 0x00, 0x00}},
    {"q4", 4, {1, 2, 3, 4, 5, 6, 7, 8}, -2554, {0, 0, 0, 0}},
    {"ub5", 5, {0xAB}, 0, {0xAB}},
    {"uw6", 6, {0xCD, 0xAB}, 0, {0xCD, 0xAB}},
    {"ul7", 7, {0x78, 0x56, 0x34, 0x12}, 0, {0x78, 0x56, 0x34, 0x12}},
    {"uq8", 8, {8, 7, 6, 5, 4, 3, 2, 1}, -2554, {0, 0, 0, 0}},
    {"f9", 9, {0x00, 0x00, 0xC0, 0x3F}, 0, {0x00, 0x00, 0xC0, 0x3F}},                         // 1.5f
    {"d10", 10, {0, 0, 0, 0, 0, 0, 0x02, 0xC0}, 0, {0, 0, 0, 0, 0, 0, 0x02, 0xC0}},           // -2.25
    {"text", 23, {'G', 'r', 0xFC, 0xDF, 'e'}, 0, {'G', 'r', 0xFC, 0xDF, 'e'}},               // code page 1252
    {"tag", 24, {'b'}, 0, {'b'}},
    {"rec", 30, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
     0, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
};

class Program : public StoreTest {
protected:
    // Reads a scalar: the result, the type written, the bytes of the one value.
    int32_t Get(Refnum object, const char* name, int32_t* type, Bytes* bytes)
    {
        HostHandle value = nullptr;
        int32_t r = X().DataObjGetProperty(object, Str(name), type, &value, ErrOut());
        OwnArray(value);
        EXPECT_EQ(CountOf(value), 1);
        EXPECT_EQ(AZGetHandleSize(value), 8);
        *bytes = BytesOf(ElementOf(value, 0));
        return r;
    }
    int32_t Get3(Refnum object, const char* name)
    {
        int32_t type = 0;
        Bytes b;
        EXPECT_EQ(Get(object, name, &type, &b), 0) << Err();
        int32_t v = 0;
        std::memcpy(&v, b.data(), std::min<size_t>(4, b.size()));
        return v;
    }
    HostHandle Query(Refnum storage, const char* text)
    {
        HostHandle found = nullptr;
        EXPECT_EQ(X().StorageQuery(storage, Str(text), &found, ErrOut()), 0) << Err();
        return found;
    }
};

TEST_F(Program, FromOpenToClose)
{
    Refnum storage = nullptr;
    ASSERT_EQ(X().OpenStorage(0, &storage), 0);
    EXPECT_EQ(OpenCount(), 1);
    ASSERT_EQ(X().StorageConnect(storage, Str("lab"), Str("memory"), 0, 1, ErrOut()), 0) << Err();

    // The schema: three types with their bases.
    HostHandle types = nullptr;
    ASSERT_EQ(X().StorageGetObjectTypes(storage, &types, ErrOut()), 0) << Err();
    ASSERT_EQ(CountOf(types), 3);
    EXPECT_EQ(AZGetHandleSize(types), 4 + 3 * 9);
    auto* rec = static_cast<uint8_t*>(*types) + 4;
    EXPECT_EQ(StrOf(HandleAt(types, 4)), "Thing");
    EXPECT_EQ(HandleAt(types, 4 + 4), nullptr);
    EXPECT_EQ(rec[8], 1);
    EXPECT_EQ(StrOf(HandleAt(types, 4 + 9)), "Sample");
    EXPECT_EQ(StrOf(HandleAt(types, 4 + 13)), "Thing");
    EXPECT_EQ(rec[17], 0);
    EXPECT_EQ(StrOf(HandleAt(types, 4 + 18)), "Part");
    EXPECT_EQ(StrOf(HandleAt(types, 4 + 22)), "Part");
    EXPECT_EQ(rec[26], 1);
    OwnRecordList(types, kObjectTypeList);

    // Objects of a schema type, every value type set and read back.
    Refnum a = NewObject(storage);
    Refnum b = NewObject(storage);
    for (const ScalarRow& row : kScalars) {
        EXPECT_EQ(X().DataObjSetProperty(a, Str(row.property), Value(row.in), row.type, 0, ErrOut()), 0)
            << row.property << ": " << Err();
        int32_t type = 0;
        Bytes out;
        EXPECT_EQ(Get(a, row.property, &type, &out), row.result) << row.property;
        EXPECT_EQ(type, row.type) << row.property;
        EXPECT_EQ(out, row.out) << row.property;
    }
    // A new object's "name" is the empty text.
    int32_t type = 0;
    Bytes name;
    EXPECT_EQ(Get(b, "name", &type, &name), 0);
    EXPECT_EQ(type, 23);
    EXPECT_TRUE(name.empty());

    // An array in runs: appended, inserted, read back in part.
    int32_t count = 0, at = 2;
    EXPECT_EQ(X().DataObjSetArray(a, Str("series"), 3, Run({0, 0, 0, 3, 10, 0, 0, 0, 20, 0, 0, 0, 40, 0, 0, 0}),
                                  nullptr, 2, &count, ErrOut()),
              0)
        << Err();
    EXPECT_EQ(count, 3);
    EXPECT_EQ(X().DataObjSetArray(a, Str("series"), 3, Run({0, 0, 0, 1, 30, 0, 0, 0}), &at, 1, &count, ErrOut()), 0);
    EXPECT_EQ(count, 4);
    int32_t elementType = 0;
    uint32_t start = 1, wanted = 2;
    HostHandle run = nullptr;
    EXPECT_EQ(X().DataObjGetArray(a, Str("series"), &elementType, &run, &start, &wanted, ErrOut()), 0) << Err();
    OwnArray(run);
    EXPECT_EQ(elementType, 3);
    EXPECT_EQ(wanted, 2u);
    EXPECT_EQ(BytesOf(ElementOf(run, 0)), (Bytes{0x14, 0, 0, 0, 0x1E, 0, 0, 0}));
    EXPECT_EQ(X().DataObjSetArray(a, Str("labels"), 23, TextArray({"x", "z"}), nullptr, 2, &count, ErrOut()), 0);
    at = 1;
    EXPECT_EQ(X().DataObjSetArray(a, Str("labels"), 23, TextArray({"y"}), &at, 1, &count, ErrOut()), 0);
    start = 0, wanted = 0, elementType = 0;
    HostHandle labels = nullptr;
    EXPECT_EQ(X().DataObjGetArray(a, Str("labels"), &elementType, &labels, &start, &wanted, ErrOut()), 0);
    OwnArray(labels);
    ASSERT_EQ(CountOf(labels), 3);
    EXPECT_EQ(StrOf(ElementOf(labels, 0)) + StrOf(ElementOf(labels, 1)) + StrOf(ElementOf(labels, 2)), "xyz");

    // A reference set and followed.
    HostHandle targets = ArrayOf({static_cast<HostHandle>(b)});
    EXPECT_EQ(X().DataObjSetRef(a, Str("link"), &targets, ErrOut()), 0) << Err();
    HostHandle linked = nullptr;
    EXPECT_EQ(X().DataObjGetRef(a, Str("link"), &linked, ErrOut()), 0) << Err();
    ASSERT_EQ(CountOf(linked), 1);
    EXPECT_EQ(KeyOf(ElementOf(linked, 0)), KeyOf(b));
    CloseArray(linked);

    // Children of the default type and of a named one; one deleted again.
    Refnum part = nullptr, sample = nullptr;
    EXPECT_EQ(X().DataObjCreateChild(a, Str("parts"), &part, Str(""), ErrOut()), 0) << Err();
    EXPECT_EQ(X().DataObjCreateChild(a, Str("parts"), &sample, Str("Sample"), ErrOut()), 0) << Err();
    HostStringHandle typeName = nullptr;
    EXPECT_EQ(X().GetDataObj(part, 0, 0x10, &typeName), 0);
    EXPECT_EQ(StrOf(typeName), "Part");
    OwnHandle(reinterpret_cast<HostHandle>(typeName));
    EXPECT_EQ(X().DataObjDelChild(a, part, Str("parts"), ErrOut()), 0) << Err();
    CloseObj(part);
    const std::string aKey = KeyOf(a), bKey = KeyOf(b), sampleKey = KeyOf(sample);

    // Committed: all of the above. Not committed: a change and an object.
    EXPECT_EQ(X().StorageCommitTransaction(storage, ErrOut()), 0) << Err();
    EXPECT_EQ(X().DataObjSetProperty(a, Str("l3"), Value({99, 0, 0, 0}), 0, 0, ErrOut()), 0);
    Refnum lost = NewObject(storage);
    const std::string lostKey = KeyOf(lost);
    HostHandle before = Query(storage, "Sample");
    EXPECT_EQ(CountOf(before), 4);
    CloseArray(before);
    EXPECT_EQ(X().StorageDisconnect(storage, ErrOut()), 0) << Err();
    // Disconnected, its refnums are no longer usable.
    EXPECT_EQ(X().DataObjGetProperty(a, Str("l3"), &type, &run, ErrOut()), -2553);
    EXPECT_EQ(Err(), "Get property");
    OwnArray(run);

    EXPECT_EQ(X().StorageConnect(storage, Str("lab"), Str("memory"), 0, 0, ErrOut()), 0) << Err();
    HostHandle after = Query(storage, "Sample");
    ASSERT_EQ(CountOf(after), 3);
    std::vector<std::string> keys;
    for (int32_t i = 0; i < 3; ++i)
        keys.push_back(KeyOf(ElementOf(after, i)));
    EXPECT_EQ(keys, (std::vector<std::string>{aKey, bKey, sampleKey}));
    EXPECT_EQ(std::count(keys.begin(), keys.end(), lostKey), 0);
    Refnum again = ElementOf(after, 0);
    EXPECT_EQ(Get3(again, "l3"), 7);
    HostHandle series = nullptr;
    start = 0, wanted = 0, elementType = 3;
    EXPECT_EQ(X().DataObjGetArray(again, Str("series"), &elementType, &series, &start, &wanted, ErrOut()), 0);
    OwnArray(series);
    EXPECT_EQ(BytesOf(ElementOf(series, 0)), (Bytes{10, 0, 0, 0, 20, 0, 0, 0, 30, 0, 0, 0, 40, 0, 0, 0}));
    HostHandle followed = nullptr;
    EXPECT_EQ(X().DataObjGetRef(again, Str("link"), &followed, ErrOut()), 0);
    ASSERT_EQ(CountOf(followed), 1);
    EXPECT_EQ(KeyOf(ElementOf(followed, 0)), bKey);
    CloseArray(followed);
    CloseArray(after);

    for (Refnum r : {a, b, sample, lost})
        CloseObj(r);
    Close(storage);
    EXPECT_EQ(OpenCount(), 0);
    EXPECT_EQ(Stq().CleanupCalls(), 1);
}

} // namespace
