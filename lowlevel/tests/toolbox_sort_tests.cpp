// Toolbox comparisons, searching and sorting, checked against the standard
// library's sorts on random data.
#include "test_heap.h"
#include "toolbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

using namespace toolbox;

namespace {

using ArraySort = void (*)(void*, int32_t, int32_t, CompareFn);
using ListSort = void (*)(ItemList, CompareFn);

// The same sort in two forms, for plain arrays and for item lists. stable selects the check: a
// stable sort must match std::stable_sort byte for byte, the others only by key and by content.
struct Algorithm {
    const char* name;
    ArraySort array;
    ListSort list;
    bool stable;
};

// The tests loop over this table, so a sort added here is run through all those loops. The stable
// flag has to be right, or equal items are checked by the wrong rule.
const Algorithm kAlgorithms[] = {
    {"insertion", ArrayInsertionSort, ItemListInsertionSort, true},
    {"heap", ArrayHeapSort, ItemListHeapSort, false},
    {"quick", ArrayQuickSort, ItemListQuickSort, false},
};

// An item of an odd size, ordered by its key alone, so that equal keys show
// whether a sort keeps their order.
#pragma pack(push, 1)
template <size_t Size>
struct Record {
    // Must stay the first member, because CompareShorts reads the item's first two bytes.
    int16_t key;
    // Fills the item up to Size bytes. Packing prevents padding, so Record<5> really takes 5 bytes
    // and array steps match the item size given to the sort.
    std::array<uint8_t, Size - 2> tag;
};
#pragma pack(pop)

template <size_t Size>
int32_t CompareRecordKeys(const void* a, const void* b)
{
    return CompareShorts(a, b);
}

// Values run from -range to range inclusive, so range 3 allows only seven values and forces many
// duplicates. The fixed seed repeats the same data in each run.
std::vector<int32_t> RandomInts(size_t n, uint32_t seed, int32_t range)
{
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int32_t> dist(-range, range);
    std::vector<int32_t> v(n);
    for (auto& x : v)
        x = dist(rng);
    return v;
}

template <size_t Size>
void CheckRecordsSortLikeTheStandardLibrary(const Algorithm& algorithm, size_t n, uint32_t seed)
{
    using R = Record<Size>;
    std::mt19937 rng(seed);
    std::vector<R> items(n);
    for (size_t i = 0; i < n; ++i) {
        // Only seven keys, so 700 items give about a hundred per key and the order of equal items
        // matters.
        items[i].key = int16_t(rng() % 7);
        // The tag records the item's original index, low byte first and repeated every four bytes.
        // Index 300 gives 44, 1, 0, 0, and so on. That makes items with equal keys
        // distinguishable.
        for (size_t b = 0; b < Size - 2; ++b)
            items[i].tag[b] = uint8_t(i >> (8 * (b % 4)));
    }
    auto byKey = [](const R& a, const R& b) { return a.key < b.key; };
    std::vector<R> expected = items;
    std::stable_sort(expected.begin(), expected.end(), byKey);
    algorithm.array(items.data(), int32_t(n), int32_t(Size), CompareRecordKeys<Size>);
    for (size_t i = 0; i < n; ++i) {
        // Keys must match for any correct sort; which of several equal items stands here is fixed
        // only for a stable one.
        ASSERT_EQ(items[i].key, expected[i].key) << algorithm.name << " size " << Size << " at " << i;
        if (algorithm.stable) {
            ASSERT_EQ(std::memcmp(&items[i], &expected[i], Size), 0) << algorithm.name << " keeps equal items in order";
        }
    }
    if (!algorithm.stable) {
        // Same multiset: nothing lost or duplicated by the exchanges.
        auto byBytes = [](const R& a, const R& b) { return std::memcmp(&a, &b, Size) < 0; };
        // Ordering both sides by all their bytes removes the freedom among equal keys, so the two
        // arrays match exactly if they hold the same items.
        std::sort(items.begin(), items.end(), byBytes);
        std::sort(expected.begin(), expected.end(), byBytes);
        for (size_t i = 0; i < n; ++i)
            ASSERT_EQ(std::memcmp(&items[i], &expected[i], Size), 0) << algorithm.name << " size " << Size;
    }
}

} // namespace

TEST(ToolboxSort, IntArraysMatchStdSort)
{
    for (const Algorithm& a : kAlgorithms) {
        // 0 and 1 need no exchange, the small sizes cover the edges of the loops, and the large
        // ones give quicksort and heapsort real depth.
        for (size_t n : {0u, 1u, 2u, 3u, 4u, 5u, 17u, 100u, 1000u, 5000u}) {
            for (int32_t range : {3, 1000000}) {
                // The seed depends on size and range but not on the algorithm, so each algorithm
                // sorts the same data.
                std::vector<int32_t> v = RandomInts(n, uint32_t(n * 31 + range), range);
                std::vector<int32_t> expected = v;
                std::sort(expected.begin(), expected.end());
                a.array(v.data(), int32_t(n), 4, CompareInts);
                ASSERT_EQ(v, expected) << a.name << " n " << n << " range " << range;
            }
        }
        // Already ordered, reversed, and all equal.
        std::vector<int32_t> up(3000), down(3000), same(3000, 7);
        // up runs from 0 to 2999 and down from 3000 to 1; same already holds 3000 sevens.
        for (int i = 0; i < 3000; ++i)
            up[i] = i, down[i] = 3000 - i;
        for (auto* v : {&up, &down, &same}) {
            std::vector<int32_t> expected = *v;
            std::sort(expected.begin(), expected.end());
            a.array(v->data(), int32_t(v->size()), 4, CompareInts);
            ASSERT_EQ(*v, expected) << a.name;
        }
    }
}

template <typename T>
void CheckRealsSort(CompareFn compare)
{
    for (const Algorithm& a : kAlgorithms) {
        // Seeded inside the loop, so each algorithm gets the same values.
        std::mt19937 rng(77);
        std::uniform_real_distribution<T> dist(-1000, 1000);
        std::vector<T> v(2000);
        for (auto& x : v)
            x = dist(rng);
        // Guarantees three equal items, which random reals would hardly produce. The data has no
        // NaN, for which neither std::sort nor these comparisons have a consistent order.
        v[5] = v[6] = v[700];
        std::vector<T> expected = v;
        std::sort(expected.begin(), expected.end());
        a.array(v.data(), int32_t(v.size()), int32_t(sizeof(T)), compare);
        EXPECT_EQ(v, expected) << a.name;
    }
}

TEST(ToolboxSort, FloatAndDoubleArraysMatchStdSort)
{
    CheckRealsSort<float>(CompareFloats);
    CheckRealsSort<double>(CompareDoubles);
}

TEST(ToolboxSort, OddItemSizesMatchStableSortForEachAlgorithm)
{
    for (const Algorithm& a : kAlgorithms) {
        // The sizes reach different exchange routines in quicksort: 5 goes by bytes, 6 by words
        // and 12 by dwords.
        CheckRecordsSortLikeTheStandardLibrary<5>(a, 700, 1);
        CheckRecordsSortLikeTheStandardLibrary<6>(a, 700, 2);
        CheckRecordsSortLikeTheStandardLibrary<12>(a, 700, 3);
        // Size 3 leaves one tag byte, which can tell only 256 items apart, so the count stays at
        // 50.
        CheckRecordsSortLikeTheStandardLibrary<3>(a, 50, 4);
    }
}

TEST(ToolboxSort, NullCompareSortsByBytes)
{
    for (const Algorithm& a : kAlgorithms) {
        // 128, 200 and 255 must come last: the byte comparison is unsigned, while signed bytes
        // would put them before 0.
        std::vector<uint8_t> v{200, 3, 255, 0, 17, 3, 128};
        std::vector<uint8_t> expected = v;
        std::sort(expected.begin(), expected.end());
        a.array(v.data(), int32_t(v.size()), 1, nullptr);
        EXPECT_EQ(v, expected) << a.name;
    }
}

TEST(ToolboxSort, ItemListSortsAndIsSorted)
{
    for (const Algorithm& a : kAlgorithms) {
        ItemList list = ItemListNew(4);
        // An empty list counts as sorted, and sorting it is allowed; a null list, at the end of
        // the test, gives 0.
        EXPECT_EQ(ItemListIsSorted(list, CompareInts), 1);
        a.list(list, CompareInts);
        std::vector<int32_t> v = RandomInts(500, 9, 50);
        ItemListInsertN(list, v.data(), 0, int32_t(v.size()));
        // 500 random values from -50 to 50 are out of order, so the later result of 1 is due to
        // the sort.
        EXPECT_EQ(ItemListIsSorted(list, CompareInts), 0);
        a.list(list, CompareInts);
        EXPECT_EQ(ItemListIsSorted(list, CompareInts), 1);
        std::sort(v.begin(), v.end());
        EXPECT_EQ(std::memcmp(ItemListData(list), v.data(), v.size() * 4), 0) << a.name;
        ItemListDispose(list);
        a.list(nullptr, CompareInts);
    }
    EXPECT_EQ(ItemListIsSorted(nullptr, CompareInts), 0);
}

TEST(ToolboxSort, QuickSortExchangeRoutineFollowsTheItemSize)
{
    // The widest unit that divides the size is chosen: multiples of 4 go by dwords, other even
    // sizes by words, and odd sizes by bytes.
    struct Case {
        int32_t size;
        SwapFn swap;
    } cases[] = {{1, SwapBytes}, {5, SwapBytes}, {2, SwapWords}, {6, SwapWords},
                 {4, SwapDwords}, {12, SwapDwords}, {8, SwapDwords}};
    for (const Case& c : cases)
        EXPECT_EQ(QuickSortSwapFor(c.size), c.swap) << c.size;

    for (SwapFn swap : {SwapItemBytes, SwapDwords, SwapWords, SwapBytes}) {
        // 12 is divisible by 4, 2 and 1, so each routine can exchange the same buffers; the
        // alignment suits the dword accesses. The first and last bytes show that the whole length
        // was exchanged.
        alignas(4) uint8_t a[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
        alignas(4) uint8_t b[12] = {21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32};
        swap(a, b, 12);
        EXPECT_EQ(a[0], 21);
        EXPECT_EQ(a[11], 32);
        EXPECT_EQ(b[11], 12);
    }
    uint8_t bytes[7] = {1, 2, 3, 4, 5, 6, 7};
    // The two items lie side by side, bytes 0 to 2 and 3 to 5. The 7 behind them must stay where
    // it is.
    SwapItemBytes(bytes, bytes + 3, 3);
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 7), (std::vector<uint8_t>{4, 5, 6, 1, 2, 3, 7}));
}

TEST(ToolboxSearch, ArrayBinarySearch)
{
    const int32_t items[] = {10, 20, 30};
    // A hit gives the index from 0. A miss gives -(insertion index) - 1, so it is negative even
    // for index 0: 5 belongs at 0 and gives -1, 15 belongs at 1 and gives -2, 40 belongs at 3 and
    // gives -4.
    struct Case {
        int32_t key;
        int32_t result;
    } cases[] = {{20, 1}, {10, 0}, {30, 2}, {5, -1}, {15, -2}, {25, -3}, {40, -4}};
    for (const Case& c : cases)
        EXPECT_EQ(ArrayBinarySearch(items, 3, 4, &c.key, CompareInts), c.result) << c.key;
    int32_t key = 1;
    // In an empty array the insertion index is 0, hence -1.
    EXPECT_EQ(ArrayBinarySearch(items, 0, 4, &key, CompareInts), -1);
}

TEST(ToolboxSearch, ItemListBinarySearchAndInsertSorted)
{
    ItemList list = ItemListNew(4);
    int32_t key = 20;
    // The list version returns positions from 1 and plain 0 for a miss, so unlike the array
    // version it does not tell where the key would go.
    EXPECT_EQ(ItemListBinarySearch(list, &key, CompareInts), 0);
    for (int32_t v : {30, 10, 20})
        ASSERT_EQ(ItemListInsertSorted(list, &v, CompareInts), 1);
    // Asks for the data pointer on each call, because an insert may have moved the block.
    auto items = [&] {
        auto* p = static_cast<int32_t*>(ItemListData(list));
        return std::vector<int32_t>(p, p + ItemListCount(list));
    };
    EXPECT_EQ(items(), (std::vector<int32_t>{10, 20, 30}));
    EXPECT_EQ(ItemListBinarySearch(list, &key, CompareInts), 2);
    key = 25;
    EXPECT_EQ(ItemListBinarySearch(list, &key, CompareInts), 0);
    EXPECT_EQ(ItemListBinarySearch(list, nullptr, CompareInts), 0);

    // An equal item goes in front of the one found: keys with tags.
    struct Tagged {
        // key comes first, so CompareInts orders by it and never sees the tag.
        int32_t key, tag;
    };
    ItemList pairs = ItemListNew(sizeof(Tagged));
    // Appended in ascending order, as the sorted insert relies on a list that is already ordered.
    for (Tagged t : {Tagged{10, 0}, Tagged{20, 1}, Tagged{30, 2}})
        ItemListInsert(pairs, &t, 0);
    Tagged twenty{20, 9};
    ASSERT_EQ(ItemListInsertSorted(pairs, &twenty, CompareInts), 1);
    // The new 20 (tag 9) takes position 2 and pushes the old one (tag 1) to position 3.
    EXPECT_EQ(static_cast<Tagged*>(ItemListItemPtr(pairs, 2))->tag, 9);
    EXPECT_EQ(static_cast<Tagged*>(ItemListItemPtr(pairs, 3))->tag, 1);
    // One key above and one below all others, for the two ends: position 0 reads the last item, so
    // it must be big, and position 1 must be small. The count is 3 + 1 + 2 = 6.
    Tagged big{99, 5}, small{1, 6};
    ItemListInsertSorted(pairs, &big, CompareInts);
    ItemListInsertSorted(pairs, &small, CompareInts);
    EXPECT_EQ(static_cast<Tagged*>(ItemListItemPtr(pairs, 0))->tag, 5);
    EXPECT_EQ(static_cast<Tagged*>(ItemListItemPtr(pairs, 1))->tag, 6);
    EXPECT_EQ(ItemListCount(pairs), 6);
    EXPECT_EQ(ItemListInsertSorted(nullptr, &big, CompareInts), 0);
    EXPECT_EQ(ItemListInsertSorted(pairs, nullptr, CompareInts), 0);
    ItemListDispose(pairs);
    ItemListDispose(list);
}

TEST(ToolboxCompare, Functions)
{
    int16_t s1 = -3, s2 = 4;
    EXPECT_EQ(CompareShorts(&s1, &s2), -1);
    EXPECT_EQ(CompareShorts(&s2, &s1), 1);
    EXPECT_EQ(CompareShorts(&s1, &s1), 0);
    // The difference of these two does not fit in 32 bits, so a comparison that subtracts would
    // get the sign wrong.
    int32_t i1 = INT32_MIN, i2 = INT32_MAX;
    EXPECT_EQ(CompareInts(&i1, &i2), -1);
    EXPECT_EQ(CompareInts(&i2, &i1), 1);
    float nan = std::nanf(""), f = 1.0f, g = 2.0f;
    // With a NaN on either side the result is -1, so swapping the arguments does not flip the sign
    // and NaN has no fixed place in a sorted array.
    EXPECT_EQ(CompareFloats(&nan, &f), -1);
    EXPECT_EQ(CompareFloats(&f, &nan), -1);
    EXPECT_EQ(CompareFloats(&f, &g), -1);
    EXPECT_EQ(CompareFloats(&g, &f), 1);
    EXPECT_EQ(CompareFloats(&f, &f), 0);
    double dnan = std::nan(""), d = 3.0, e = -3.0;
    EXPECT_EQ(CompareDoubles(&dnan, &d), -1);
    EXPECT_EQ(CompareDoubles(&d, &dnan), -1);
    EXPECT_EQ(CompareDoubles(&d, &e), 1);
    // The comparisons take pointers to items, and the items here are char pointers, so the address
    // of each is passed. By character code 'a' (97) comes after 'B' (66); without case, a comes
    // before b.
    const char *a = "apple", *b = "Banana", *c = "APPLE";
    EXPECT_GT(CompareStrings(&a, &b), 0);
    EXPECT_LT(CompareStringsNoCase(&a, &b), 0);
    EXPECT_EQ(CompareStringsNoCase(&a, &c), 0);
    EXPECT_NE(CompareStrings(&a, &c), 0);
    // 0x80 is 128 unsigned and greater than 0x7F, but would be -128 as a signed byte. With a count
    // of 1 the differing byte is not looked at.
    const uint8_t x[] = {1, 0x80}, y[] = {1, 0x7F};
    EXPECT_GT(CompareItemBytes(x, y, 2), 0) << "unsigned bytes";
    EXPECT_EQ(CompareItemBytes(x, y, 1), 0);
}

TEST(ToolboxMachine, TruncationAndControlWord)
{
    uint16_t before = GetFpuControlWord();
    struct Case {
        // 2.7 and -2.7 would round to 3 and -3 under round-to-nearest, and 1e10 does not fit a
        // 32-bit integer. -0.0 compares equal to 0.0, so the sign of zero is not checked.
        double in, out;
    } cases[] = {{2.7, 2.0}, {-2.7, -2.0}, {0.5, 0.0}, {-0.5, -0.0}, {1e10 + 0.9, 1e10}};
    for (const Case& c : cases)
        EXPECT_EQ(TruncateToInteger(c.in), c.out) << c.in;
    EXPECT_EQ(GetFpuControlWord(), before) << "restored after truncation";
    SetFpuControlWord(uint16_t(before | 0x0C00));
    EXPECT_EQ(GetFpuControlWord(), uint16_t(before | 0x0C00));
    // The control word belongs to the thread, so a changed one would carry over into later tests.
    SetFpuControlWord(before);
}

TEST(ToolboxMachine, MoveBytesHandlesOverlapsAndZeroFill)
{
    // Negative shifts move the bytes down, positive ones up. The ranges overlap when count exceeds
    // the distance; then the wrong copying direction would overwrite source bytes before they are
    // read.
    for (int shift : {-5, -3, -1, 1, 2, 3, 4, 7}) {
        for (uint32_t count : {0u, 1u, 2u, 3u, 5u, 8u, 31u}) {
            uint8_t buffer[64], expected[64];
            for (int i = 0; i < 64; ++i)
                buffer[i] = expected[i] = uint8_t(i + 1);
            // Starting at 16 keeps each move inside the buffer: the lowest target is 11 and the
            // highest ends at 16 + 7 + 31 = 54.
            uint8_t* source = buffer + 16;
            std::memmove(expected + 16 + shift, expected + 16, count);
            // The source comes first and the destination second, the reverse of memmove. The whole
            // buffer is compared afterwards, so stray writes on either side show too.
            MoveBytes(source, source + shift, count);
            ASSERT_EQ(std::memcmp(buffer, expected, 64), 0) << "shift " << shift << " count " << count;
        }
    }
    for (uint32_t offset : {0u, 1u, 3u}) {
        uint8_t buffer[32];
        std::memset(buffer, 0xEE, sizeof buffer);
        // 11 is not a multiple of 4 and two of the offsets are odd, so the start and the tail need
        // care. The 0xEE bytes around the range reveal any write outside it.
        ZeroFill(buffer + offset, 11);
        for (uint32_t i = 0; i < 32; ++i)
            ASSERT_EQ(buffer[i], (i >= offset && i < offset + 11) ? 0 : 0xEE) << offset << "/" << i;
    }
}
