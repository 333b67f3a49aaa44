// The pointer array: growth, insertion, reading and its stable sort.
#include "ptr_array.h"
#include "text.h"

#include <gtest/gtest.h>

#include <vector>

using namespace zwshell;

namespace {

// P and V pass small integers off as pointers, so tests can name elements by value. The pointers
// are not dereferenced here.
void* P(intptr_t v) { return reinterpret_cast<void*>(v); }
intptr_t V(void* p) { return reinterpret_cast<intptr_t>(p); }

struct Counted {
    std::vector<std::pair<intptr_t, intptr_t>> calls;
};

// Orders by value and, when given a Counted, also logs each pair of arguments in call order, so a
// test can check which comparisons the sort made.
int32_t Numeric(void* a, void* b, void* context)
{
    if (context)
        static_cast<Counted*>(context)->calls.push_back({V(a), V(b)});
    return int32_t(V(a) - V(b));
}

// Sorts by the tens; the ones tell equal elements apart.
int32_t ByTens(void* a, void* b, void*) { return int32_t(V(a) / 10 - V(b) / 10); }

std::vector<intptr_t> Values(const PtrArray* a)
{
    std::vector<intptr_t> v;
    for (int32_t i = 0; i < a->count; ++i)
        v.push_back(V(PtrArrayGet(a, i)));
    return v;
}

} // namespace

TEST(PtrArray, GrowthIsAtLeastEight)
{
    // A requested step of 4 is raised to 8, while 8 and 16 are kept. The item storage stays null
    // until something is inserted.
    for (auto [given, growth] : {std::pair{4, 8}, {16, 16}, {8, 8}}) {
        PtrArray* a = PtrArrayCreate(given);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->growth, growth);
        EXPECT_EQ(a->count, 0);
        EXPECT_EQ(a->items, nullptr);
        EXPECT_TRUE(PtrArrayDestroy(a));
    }
    EXPECT_TRUE(PtrArrayDestroy(nullptr));
}

TEST(PtrArray, InsertsAnywhereAndAppendsBeyondTheEnd)
{
    PtrArray* a = PtrArrayCreate(8);
    EXPECT_EQ(PtrArrayInsert(a, 0, P(1)), 0);
    EXPECT_EQ(PtrArrayInsert(a, 1, P(2)), 1);
    // An index past the end appends, and the return value is the index really used: 100 becomes 2
    // here. A negative index is refused with -1 and leaves the array as it was.
    EXPECT_EQ(PtrArrayInsert(a, 100, P(3)), 2);
    EXPECT_EQ(PtrArrayInsert(a, 0, P(9)), 0);
    EXPECT_EQ(PtrArrayInsert(a, -1, P(5)), -1);
    EXPECT_EQ(Values(a), (std::vector<intptr_t>{9, 1, 2, 3}));
    EXPECT_EQ(PtrArrayGet(a, -1), nullptr);
    // Index 4 equals the count, the first position out of range.
    EXPECT_EQ(PtrArrayGet(a, 4), nullptr);
    PtrArrayDestroy(a);
}

TEST(PtrArray, CapacityGrowsByTheStep)
{
    PtrArray* a = PtrArrayCreate(8);
    for (int i = 0; i < 8; ++i)
        PtrArrayInsert(a, kAppend, P(i));
    EXPECT_EQ(a->capacity, 8);
    // The ninth element no longer fits in 8 slots, so the capacity grows by one step to 16.
    PtrArrayInsert(a, kAppend, P(8));
    EXPECT_EQ(a->capacity, 16);
    // With nine elements, slot 9 is the first unused one; slots beyond the count must be null
    // after growth.
    EXPECT_EQ(a->items[9], nullptr);
    PtrArrayDestroy(a);
}

TEST(PtrArray, SortsWithTheDocumentedComparisons)
{
    PtrArray* a = PtrArrayCreate(8);
    for (intptr_t v : {3, 1, 2})
        PtrArrayInsert(a, kAppend, P(v));
    Counted counted;
    EXPECT_TRUE(PtrArraySort(a, Numeric, &counted));
    EXPECT_EQ(Values(a), (std::vector<intptr_t>{1, 2, 3}));
    // Pins the exact comparisons and their argument order, not just the result: 1 and 2 are
    // compared first, then 3 is merged against 1 and against 2. Another sorting algorithm could
    // order correctly and still fail here.
    EXPECT_EQ(counted.calls, (std::vector<std::pair<intptr_t, intptr_t>>{{1, 2}, {3, 1}, {3, 2}}));
    PtrArrayDestroy(a);
}

TEST(PtrArray, SortIsStable)
{
    // Elements with the same tens compare equal, so 21, 22 and 23 must keep their input order. The
    // last case has nine elements, which takes the array past its first growth step.
    struct Case { std::vector<intptr_t> in, out; } cases[] = {
        {{11, 12}, {11, 12}},
        {{21, 11, 22, 12, 23}, {11, 12, 21, 22, 23}},
        {{31, 32, 33, 11, 34, 12, 35, 13, 36}, {11, 12, 13, 31, 32, 33, 34, 35, 36}},
    };
    for (auto& c : cases) {
        PtrArray* a = PtrArrayCreate(8);
        for (intptr_t v : c.in)
            PtrArrayInsert(a, kAppend, P(v));
        EXPECT_TRUE(PtrArraySort(a, ByTens, nullptr));
        EXPECT_EQ(Values(a), c.out);
        PtrArrayDestroy(a);
    }
}

TEST(PtrArray, SortingNothingAllocatesNothing)
{
    PtrArray* a = PtrArrayCreate(8);
    // Sorting an empty array succeeds and leaves its storage null.
    EXPECT_TRUE(PtrArraySort(a, Numeric, nullptr));
    EXPECT_EQ(a->items, nullptr);
    PtrArrayDestroy(a);
}

TEST(TextHelpers, Extensions)
{
    // The extension starts at the last dot, even one in a folder name, as "dir.x\file" shows. A
    // dot at the very start does not count, so ".vi" has none.
    struct Case { const char* path; const char* extension; } cases[] = {
        {"a.b.vi", ".vi"}, {".vi", ""}, {"dir.x\\file", ".x\\file"}, {"none", ""}};
    for (auto& c : cases) {
        char out[261];
        PathExtension(c.path, out);
        EXPECT_STREQ(out, c.extension) << c.path;
    }
}

TEST(TextHelpers, SafeEntryNames)
{
    for (const char* name : {"a.vi", "Top Level.vi", "x"})
        EXPECT_TRUE(IsSafeEntryName(name)) << name;
    // Refused are empty and dot-only names, anything with a separator or colon that could lead out
    // of the folder, and control, wildcard and pipe characters.
    for (const char* name : {"", ".", "..", "..\\evil.vi", "a/b.vi", "c:x.vi", "a\x01.vi", "a?.vi", "a|b"})
        EXPECT_FALSE(IsSafeEntryName(name)) << name;
}
