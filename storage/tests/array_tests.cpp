// Array properties: runs read from a start for a count, runs inserted and
// appended, the shapes a write accepts and what it refuses.
#include "store_fixture.h"

using namespace storagetest;

namespace {

// Writes runs with DataObjSetArray, reads them back with DataObjGetArray and checks result codes,
// counts, bytes and error texts. A run goes in as a big-endian 32-bit element count followed by
// the elements; it comes back without that count, which has an output of its own. Fill, Set and
// Get wrap the two calls around the same object_ and ErrOut(), so Err() tells of the latest call.
// Numeric runs are read as one array element holding all the bytes, text runs as one element per
// text, and a failed read leaves kFailureValue in the first element.
const Bytes kFailureValue = {0, 0, 0, 0};

class Arrays : public StoredObjectTest {
protected:
    // What a read left in its outputs. type and count go in as requests and come back as answers:
    // type 0 takes the stored type, count 0 runs to the end.
    struct Read {
        int32_t result;
        int32_t type;
        uint32_t count;
        HostHandle out;
    };
    // Reads into out (which may hold an earlier output).
    Read Get(const char* name, int32_t type, uint32_t start, uint32_t count, HostHandle out = nullptr)
    {
        Read r{0, type, count, out};
        r.result = X().DataObjGetArray(object_, Str(name), &r.type, &r.out, &start, &r.count, ErrOut());
        // Handed over whatever the result, because a failed read also produces an array.
        OwnArray(r.out);
        return r;
    }
    // Mode 1 inserts at *index, mode 2 appends and mode 3 inserts at the end whatever index holds.
    // Without an index mode 1 is refused.
    int32_t Set(const char* name, int32_t type, HostHandle run, int32_t mode, int32_t* newCount,
                int32_t* index = nullptr)
    {
        return X().DataObjSetArray(object_, Str(name), type, run, index, mode, newCount, ErrOut());
    }
    // Appends, so filling a property that already has elements makes it longer. A failed ASSERT_EQ
    // leaves Fill but not the test that called it.
    void Fill(const char* name, int32_t type, const Bytes& run)
    {
        int32_t n = 0;
        ASSERT_EQ(Set(name, type, Run(run), 2, &n), 0) << Err();
    }
};

TEST_F(Arrays, RunsFromAStartForACount)
{
    // Four elements, 10, 20, 30 and 40, at indexes 0 to 3. The count has its high byte first, the
    // elements their low byte first.
    Fill("series", 3, {0, 0, 0, 4, 10, 0, 0, 0, 20, 0, 0, 0, 30, 0, 0, 0, 40, 0, 0, 0});
    struct Case {
        uint32_t start, count;
        Bytes bytes;
        uint32_t got;
    } cases[] = {
        {1, 2, {0x14, 0, 0, 0, 0x1E, 0, 0, 0}, 2},
        {2, 0, {30, 0, 0, 0, 40, 0, 0, 0}, 2},  // 0: to the end
        {3, 9, {40, 0, 0, 0}, 1},               // cut to what is left
        {4, 0, {}, 0},                          // at the end: an empty run
        {5, 1, {}, 0},                          // beyond it: an empty run too
        {0xFFFFFFFF, 1, {}, 0},
    };
    // Start 1 with count 2 gives 20 and 30 (0x14 and 0x1E); start 3 with count 9 is cut to 4 - 3 =
    // 1 element. For start 0xFFFFFFFF the sum with count 1 would wrap to 0 in 32 bits, and the
    // answer must still be an empty run.
    for (const Case& c : cases) {
        Read r = Get("series", 0, c.start, c.count, nullptr);
        EXPECT_EQ(r.result, 0) << c.start;
        EXPECT_EQ(r.type, 3) << c.start;
        EXPECT_EQ(r.count, c.got) << c.start;
        ASSERT_EQ(CountOf(r.out), 1) << c.start;
        EXPECT_EQ(BytesOf(ElementOf(r.out, 0)), c.bytes) << c.start;
        // The element's handle is 5 bytes larger than its run: 13 for two elements, 5 for an empty
        // run.
        EXPECT_EQ(AZGetHandleSize(ElementOf(r.out, 0)), static_cast<int32_t>(c.bytes.size()) + 5);
    }
    // An earlier output is freed, beyond the end too, and nothing freed is left.
    Read first = Get("series", 3, 0, 0);
    HostHandle old = first.out;
    Read beyond = Get("series", 3, 7, 0, old);
    // Non-zero from DSCheckHandle means the handle is no longer live, 0 that it is.
    EXPECT_NE(DSCheckHandle(old), 0);
    EXPECT_EQ(DSCheckHandle(beyond.out), 0);
    EXPECT_EQ(beyond.count, 0u);
}

TEST_F(Arrays, EveryRunTypeBothWays)
{
    struct Case {
        const char* name;
        int32_t type;
        Bytes run; // as written: big-endian count, then the elements as they lie
        Bytes read; // as read: the elements; empty when the type is not read
    } cases[] = {
        {"a2", 2, {0, 0, 0, 3, 1, 0, 2, 0, 3, 0}, {1, 0, 2, 0, 3, 0}},
        {"a5", 5, {0, 0, 0, 2, 0xAA, 0xBB}, {0xAA, 0xBB}},
        {"a9", 9, {0, 0, 0, 1, 0, 0, 0x80, 0x3F}, {0, 0, 0x80, 0x3F}},
        {"a10", 10, {0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0xF0, 0x3F}, {0, 0, 0, 0, 0, 0, 0xF0, 0x3F}},
        {"a30", 30, {0, 0, 0, 1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}},
        {"a1", 1, {0, 0, 0, 2, 0xFF, 0x01}, {}},
        {"a6", 6, {0, 0, 0, 1, 0x34, 0x12}, {}},
        {"a7", 7, {0, 0, 0, 1, 1, 2, 3, 4}, {}},
    };
    for (const Case& c : cases) {
        // Starts at -1 so that a count output left unwritten would show.
        int32_t n = -1;
        ASSERT_EQ(Set(c.name, c.type, Run(c.run), 3, &n), 0) << c.name << ": " << Err();
        // The last byte of the big-endian count is the whole count here, as these runs have fewer
        // than 256 elements.
        EXPECT_EQ(n, c.run[3]) << c.name;
        Read r = Get(c.name, 0, 0, 0);
        EXPECT_EQ(r.type, c.type) << c.name;
        if (c.read.empty()) {
            // Written, not read: -2554 with the count and the failure value.
            EXPECT_EQ(r.result, -2554) << c.name;
            EXPECT_EQ(r.count, static_cast<uint32_t>(c.run[3])) << c.name;
            EXPECT_EQ(BytesOf(ElementOf(r.out, 0)), kFailureValue) << c.name;
            EXPECT_EQ(Err(), "Get property");
        } else {
            EXPECT_EQ(r.result, 0) << c.name;
            EXPECT_EQ(BytesOf(ElementOf(r.out, 0)), c.read) << c.name;
        }
    }
}

TEST_F(Arrays, TextRuns)
{
    int32_t n = 0, at = 0;
    ASSERT_EQ(Set("a24", 24, TextArray({"b", "c"}), 2, &n), 0);
    // Inserting "a" at index 0 puts it before "b" and "c", so the read from start 1 below gets "b"
    // and "c", its count of 5 cut to 2.
    ASSERT_EQ(Set("a24", 24, TextArray({"a"}), 1, &n, &at), 0);
    EXPECT_EQ(n, 3);
    Read r = Get("a24", 0, 1, 5);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.count, 2u);
    ASSERT_EQ(CountOf(r.out), 2);
    // 4 bytes of count and two 4-byte handles: 4 + 2 x 4 = 12.
    EXPECT_EQ(AZGetHandleSize(r.out), 12);
    EXPECT_EQ(StrOf(ElementOf(r.out, 0)), "b");
    EXPECT_EQ(StrOf(ElementOf(r.out, 1)), "c");
    // A NULL element is the engine's empty text.
    ASSERT_EQ(Set("labels", 23, ArrayOf({reinterpret_cast<HostHandle>(Str("x")), nullptr,
                                         reinterpret_cast<HostHandle>(Str("z"))}),
                  2, &n),
              0)
        << Err();
    EXPECT_EQ(n, 3);
    r = Get("labels", 0, 0, 0);
    EXPECT_EQ(r.result, 0);
    ASSERT_EQ(CountOf(r.out), 3);
    EXPECT_EQ(StrOf(ElementOf(r.out, 0)), "x");
    EXPECT_EQ(StrOf(ElementOf(r.out, 1)), "");
    EXPECT_EQ(StrOf(ElementOf(r.out, 2)), "z");
    // A text element that cannot be made: -2500, the failure value.
    // The name first; then the array, the first text, and the second fails.
    HostStringHandle name = Str("a24");
    engine_.FailCall("DSNewHClr", 3);
    Read failed{0, 0, 0, nullptr};
    uint32_t start = 0;
    // Called directly, since Get makes the name itself and would do so after the failure was
    // armed, which could shift the count of allocations.
    failed.result = X().DataObjGetArray(object_, name, &failed.type, &failed.out, &start, &failed.count, ErrOut());
    OwnArray(failed.out);
    EXPECT_EQ(failed.result, -2500);
    // The text made before the failure is not handed out; the output has the failure value in its
    // place.
    EXPECT_EQ(BytesOf(ElementOf(failed.out, 0)), kFailureValue);
}

TEST_F(Arrays, ModesOfAWrite)
{
    Fill("series", 3, {0, 0, 0, 2, 1, 0, 0, 0, 2, 0, 0, 0});
    struct Case {
        int32_t mode;
        int32_t index;
        const char* operation;
        Bytes after;
    } cases[] = {
        {1, 0, "ArrayProperty.insert", {9, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0}},
        {3, 0, "ArrayProperty.insert", {9, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 9, 0, 0, 0}},
        {2, 0, "ArrayProperty.append", {9, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 9, 0, 0, 0, 9, 0, 0, 0}},
    };
    // The cases build on each other: 1, 2 becomes 9, 1, 2, then 9, 1, 2, 9, then 9, 1, 2, 9, 9.
    // Their order therefore matters.
    for (const Case& c : cases) {
        // Emptied per case, so the operation found in the log belongs to this write.
        Stq().ClearLog();
        int32_t n = 0, index = c.index;
        EXPECT_EQ(Set("series", 3, Run({0, 0, 0, 1, 9, 0, 0, 0}), c.mode, &n, &index), 0) << c.mode;
        EXPECT_NE(Stq().CallLog().find(c.operation), std::string::npos) << c.mode;
        // The new count is the property's total, not the run's length: 12 bytes of 4-byte elements
        // make 3.
        EXPECT_EQ(n, static_cast<int32_t>(c.after.size() / 4));
        EXPECT_EQ(BytesOf(ElementOf(Get("series", 3, 0, 0).out, 0)), c.after) << c.mode;
    }
    // No value: an empty run at the end; the count stays.
    int32_t n = 0;
    EXPECT_EQ(Set("a9", 9, nullptr, 3, &n), 0);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(Set("series", 3, nullptr, 3, &n), 0);
    EXPECT_EQ(n, 5);
    // The element's own byte count is not read.
    EXPECT_EQ(Set("series", 3, ArrayOf({Value({0, 0, 0, 1, 7, 0, 0, 0}, 0)}), 2, &n), 0) << Err();
    EXPECT_EQ(n, 6);
    // An index the store does not have: its error, mapped.
    int32_t past = 99;
    EXPECT_EQ(Set("series", 3, Run({0, 0, 0, 1, 9, 0, 0, 0}), 1, &n, &past), -2500);
    EXPECT_EQ(Err(), "Set property (array)");
}

TEST_F(Arrays, WritesOfTheWrongShapeChangeNothing)
{
    Fill("series", 3, {0, 0, 0, 1, 5, 0, 0, 0});
    HostHandle two = ArrayOf({Value({0, 0, 0, 1, 1, 0, 0, 0}), Value({0, 0, 0, 1, 2, 0, 0, 0})});
    HostHandle dead = DSNewHClr(4);
    // Disposed at once, so the cases below pass a handle value that is no longer live.
    DSDisposeHandle(dead);
    // Numeric types take exactly one element whose bytes cover the count: a count of 2 needs 8
    // bytes, and 4 are there. The count 0x40000000 times 4 is 2^32, which wraps to 0 in 32 bits
    // and must not pass as a small run. Bad shapes give -2566, types that cannot be written -2554.
    struct Case {
        const char* what;
        int32_t type;
        HostHandle run;
        int32_t mode;
        bool noIndex;
        int32_t result;
    } cases[] = {
        {"two values", 3, two, 3, false, -2566},
        {"a dead value", 3, ArrayOf({dead}), 3, false, -2566},
        {"shorter than its count", 3, Run({0, 0, 0, 2, 1, 0, 0, 0}), 3, false, -2566},
        {"no count", 3, Run({0, 0, 1}), 3, false, -2566},
        {"a block shorter than its count, whatever its byte count says", 3,
         ArrayOf({Value({0, 0, 0, 3, 1, 0, 0, 0}, 400)}), 3, false, -2566},
        {"a count that overflows", 3, Run({0x40, 0, 0, 0, 1, 0, 0, 0}), 3, false, -2566},
        {"a negative count", 3, Run({0xFF, 0xFF, 0xFF, 0xFF}), 3, false, -2566},
        {"insert without an index", 3, Run({0, 0, 0, 1, 1, 0, 0, 0}), 1, true, -2566},
        {"no texts", 23, TextArray({}), 3, false, -2566},
        {"no text array", 23, nullptr, 3, false, -2566},
        {"a dead text", 23, ArrayOf({reinterpret_cast<HostHandle>(Str("a")), dead}), 3, false, -2566},
        {"8-byte integers", 4, Run({0, 0, 0, 0}), 3, false, -2554},
        {"a reference", 40, Run({0, 0, 0, 0}), 3, false, -2554},
    };
    for (const Case& c : cases) {
        // 77 going in shows that a refused write sets the count to 0.
        int32_t n = 77;
        int32_t index = 0;
        EXPECT_EQ(X().DataObjSetArray(object_, Str("series"), c.type, c.run, c.noIndex ? nullptr : &index, c.mode,
                                      &n, ErrOut()),
                  c.result)
            << c.what;
        EXPECT_EQ(n, 0) << c.what;
        EXPECT_EQ(Err(), "Set property (array)") << c.what;
    }
    EXPECT_EQ(BytesOf(ElementOf(Get("series", 3, 0, 0).out, 0)), (Bytes{5, 0, 0, 0}));
}

TEST_F(Arrays, ReadsThatFail)
{
    Fill("series", 3, {0, 0, 0, 1, 5, 0, 0, 0});
    struct Case {
        const char* what;
        const char* name;
        int32_t type, result;
        uint32_t count; // the count output afterwards (77 going in)
    } cases[] = {
        {"told another type", "series", 9, -2565, 77},
        {"not an array", "l3", 0, -2563, 77},
        {"a type that is not read", "a7", 0, -2554, 0},
    };
    // The first two failures leave the count at 77. The third reports the stored count, which is 0
    // because this test writes nothing to a7.
    for (const Case& c : cases) {
        Read r = Get(c.name, c.type, 0, 77);
        EXPECT_EQ(r.result, c.result) << c.what;
        EXPECT_EQ(r.count, c.count) << c.what;
        EXPECT_EQ(BytesOf(ElementOf(r.out, 0)), kFailureValue) << c.what;
        EXPECT_EQ(Err(), "Get property") << c.what;
    }
    // A refnum opened without a stored object behind it: reads through it give -2553.
    Refnum empty = nullptr;
    ASSERT_EQ(X().OpenDataObj(0, &empty), 0);
    int32_t type = 0;
    uint32_t start = 0, count = 0;
    HostHandle out = nullptr;
    EXPECT_EQ(X().DataObjGetArray(empty, Str("series"), &type, &out, &start, &count, ErrOut()), -2553);
    // Handed over after each call, because the next one may put another array in out.
    OwnArray(out);
    EXPECT_EQ(X().DataObjGetArray(object_, nullptr, &type, &out, &start, &count, ErrOut()), -2566);
    OwnArray(out);
    CloseObj(empty);
}

} // namespace
