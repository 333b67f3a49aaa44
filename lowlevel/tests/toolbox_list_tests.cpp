// Toolbox handles and item lists, through the unit's functions.
#include "test_heap.h"
#include "toolbox.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace toolbox;

namespace {

// An int32 list with the given items; disposed of at the end of the test.
struct IntList {
    // Item size 4, so the items can be copied as int32 in one piece. This initializer runs before
    // the constructor body, which already inserts into the list.
    ItemList list = ItemListNew(4);
    // Position 0 appends, so the items keep their order. They go in one by one, which fixes the
    // capacity the tests count on: the first insert makes 5 slots, so one to five items give
    // capacity 5, and six give 11.
    explicit IntList(std::vector<int32_t> items = {})
    {
        for (int32_t v : items)
            ItemListInsert(list, &v, 0);
    }
    ~IntList() { ItemListDispose(list); }
    std::vector<int32_t> Items() const
    {
        std::vector<int32_t> out(ItemListCount(list));
        // An empty vector may have a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (!out.empty())
            std::memcpy(out.data(), ItemListData(list), out.size() * 4);
        return out;
    }
    // Reads the header through list->block on each call, because growing can replace the block and
    // leave an older header pointer stale.
    int32_t Capacity() const { return static_cast<ItemListHeader*>(list->block)->capacity; }
};

using Items = std::vector<int32_t>;

} // namespace

TEST(ToolboxHandles, AllocZeroFillsAndResizesKeepingContents)
{
    testheap::Scope heapScope;
    // A handle of size 0 is valid: it has no block, only the handle itself, so it costs a single
    // allocation.
    ToolboxHandle* empty = AllocHandle(0);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->block, nullptr);
    EXPECT_EQ(GetHandleSize(empty), 0);
    FreeHandle(empty);

    ToolboxHandle* h = AllocHandle(8);
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GetHandleSize(h), 8);
    EXPECT_EQ(std::vector<char>(static_cast<char*>(h->block), static_cast<char*>(h->block) + 8), std::vector<char>(8));
    std::memset(h->block, 0x5A, 8);
    EXPECT_EQ(SetHandleSize(h, 8), 1);
    // One allocation for the empty handle and two for this one (handle and block) make 3. Freeing
    // does not lower the count, and setting the size to 8 again adds nothing.
    EXPECT_EQ(testheap::Allocations(), 3) << "the same size must not touch the heap";
    ASSERT_EQ(SetHandleSize(h, 12), 1);
    // Fetched after the resize, since the block may have moved. Byte 7 is the last old byte and
    // bytes 8 to 11 are the new ones; their OR is 0 only if all four are 0.
    const auto* bytes = static_cast<const unsigned char*>(h->block);
    EXPECT_EQ(bytes[7], 0x5A);
    EXPECT_EQ(bytes[8] | bytes[9] | bytes[10] | bytes[11], 0) << "grown bytes are zero";

    // The next allocation fails, so growing to 100 returns 0 and must leave both the block and the
    // recorded size of 12 in place.
    testheap::FailNth(1);
    void* before = h->block;
    EXPECT_EQ(SetHandleSize(h, 100), 0);
    EXPECT_EQ(h->block, before);
    EXPECT_EQ(GetHandleSize(h), 12);
    // Shrinking to 0 succeeds and keeps the handle itself alive, so it still has to be freed
    // below.
    EXPECT_EQ(SetHandleSize(h, 0), 1);
    EXPECT_EQ(GetHandleSize(h), 0);
    FreeHandle(h);
    FreeHandle(nullptr);
    EXPECT_EQ(testheap::LiveBlocks(), 0);
}

TEST(ToolboxHandles, FailedAllocationLeavesNothingBehind)
{
    testheap::Scope heapScope;
    // A handle with a block takes two allocations, so each is made to fail in turn. When the
    // second one fails, the first must be given back, or a live block would remain.
    for (int nth : {1, 2}) {
        testheap::FailNth(nth);
        EXPECT_EQ(AllocHandle(16), nullptr) << nth;
        EXPECT_EQ(testheap::LiveBlocks(), 0) << nth;
    }
}

TEST(ToolboxItemLists, NewListHeader)
{
    IntList l;
    const auto* h = static_cast<const ItemListHeader*>(l.list->block);
    EXPECT_EQ(h->magic, 0x4C495354);
    EXPECT_EQ(h->growthPercent, 10);
    EXPECT_EQ(h->minimumGrowth, 4);
    EXPECT_EQ(h->capacity, 0);
    EXPECT_EQ(h->itemSize, 4);
    EXPECT_EQ(h->count, 0);
    // The items start at offset 24, but the block takes 28 bytes plus capacity times item size.
    // With capacity 0 that is 28; the other tests use the same base of 28.
    EXPECT_EQ(GetHandleSize(l.list), 28);
    EXPECT_EQ(ItemListData(l.list), static_cast<char*>(l.list->block) + 24);
    // An item size of zero or below is refused with a null list, so there is nothing to dispose
    // of.
    EXPECT_EQ(ItemListNew(0), nullptr);
    EXPECT_EQ(ItemListNew(-4), nullptr);
}

TEST(ToolboxItemLists, GrowthSequence)
{
    IntList l;
    // Growing by 0 uses the default increment: 110 percent of the old capacity, rounded down, but
    // at least the minimum of 4. So 0 and 4 each add 4, 8 adds 8, 16 adds 17 (17.6) and 33 adds 36
    // (36.3), giving 69.
    for (int32_t expected : {4, 8, 16, 33, 69}) {
        ASSERT_EQ(ItemListGrow(l.list, 0), 1);
        EXPECT_EQ(l.Capacity(), expected);
        EXPECT_EQ(GetHandleSize(l.list), 28 + expected * 4);
    }
    // A positive amount is taken exactly, without the default increment: 69 + 3 = 72.
    ASSERT_EQ(ItemListGrow(l.list, 3), 1);
    EXPECT_EQ(l.Capacity(), 72);
    // A negative amount means the default increment plus that many slots: 72 adds 79 (79.2 rounded
    // down) and then 2.
    ASSERT_EQ(ItemListGrow(l.list, -2), 1);
    EXPECT_EQ(l.Capacity(), 72 + 79 + 2);
}

TEST(ToolboxItemLists, InsertGrowsByTheDefaultIncrementPlusTheItems)
{
    IntList l;
    std::vector<int32_t> capacities;
    for (int32_t i = 1; i <= 6; ++i) {
        ASSERT_EQ(ItemListInsert(l.list, &i, 0), 1);
        capacities.push_back(l.Capacity());
    }
    // The first insert finds capacity 0 and adds the minimum of 4 plus the one item, giving 5. The
    // next four fit. The sixth adds 5 (110 percent of 5, rounded down) plus 1, giving 11.
    EXPECT_EQ(capacities, (Items{5, 5, 5, 5, 5, 11}));
    EXPECT_EQ(l.Items(), (Items{1, 2, 3, 4, 5, 6}));
}

TEST(ToolboxItemLists, InsertPositions)
{
    // Positions count from 1 and name the item to insert in front of. 0 appends, -1 means the
    // front, and count + 1 also appends. Anything further out, or n of 0, returns 0 and leaves the
    // list alone. With three items, 4 is the last accepted position and 5 is refused.
    struct Case {
        Items start;
        int32_t position;
        int32_t n;
        int32_t result;
        Items after;
    } cases[] = {
        {{}, 0, 1, 1, {9}},
        {{}, -1, 1, 1, {9}},
        {{}, 1, 1, 1, {9}},
        {{}, 2, 1, 0, {}},
        {{1, 2, 3}, 0, 1, 1, {1, 2, 3, 9}},
        {{1, 2, 3}, -1, 1, 1, {9, 1, 2, 3}},
        {{1, 2, 3}, 1, 1, 1, {9, 1, 2, 3}},
        {{1, 2, 3}, 2, 2, 1, {1, 9, 9, 2, 3}},
        {{1, 2, 3}, 3, 1, 1, {1, 2, 9, 3}},
        {{1, 2, 3}, 4, 1, 1, {1, 2, 3, 9}},
        {{1, 2, 3}, 5, 1, 0, {1, 2, 3}},
        {{1, 2, 3}, -2, 1, 0, {1, 2, 3}},
        {{1, 2, 3}, 1, 0, 0, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        // A new list for each case, so that no case depends on the result of the one before.
        IntList l(c.start);
        const int32_t items[2] = {9, 9};
        EXPECT_EQ(ItemListInsertN(l.list, items, c.position, c.n), c.result) << c.position << " n " << c.n;
        EXPECT_EQ(l.Items(), c.after) << c.position << " n " << c.n;
    }
    IntList zeros({1});
    // A null source is not an error: it inserts n items of zero bytes.
    ASSERT_EQ(ItemListInsertN(zeros.list, nullptr, 1, 2), 1);
    EXPECT_EQ(zeros.Items(), (Items{0, 0, 1}));
    // A null list is refused whatever the item pointer is; the list handle only serves here as
    // some non-null pointer.
    EXPECT_EQ(ItemListInsert(nullptr, zeros.list, 0), 0);
}

TEST(ToolboxItemLists, GetReplaceRemoveAndItemPointerPositions)
{
    // Here 0 means the last item, not the place behind it as for inserting, and -1 means the
    // first. The whole run of n items must lie in the list: from position 3 two items fit (3 and
    // 4), from position 4 they do not, and nothing is cut short.
    struct Case {
        int32_t position;
        int32_t n;
        bool accepted;
        Items got;       // what get copies
        Items removed;   // the list after remove
    } cases[] = {
        {1, 1, true, {10}, {20, 30, 40}},
        {0, 1, true, {40}, {10, 20, 30}},
        {-1, 1, true, {10}, {20, 30, 40}},
        {2, 2, true, {20, 30}, {10, 40}},
        {3, 2, true, {30, 40}, {10, 20}},
        {4, 2, false, {}, {10, 20, 30, 40}},
        {0, 2, false, {}, {10, 20, 30, 40}},
        {5, 1, false, {}, {10, 20, 30, 40}},
        {-2, 1, false, {}, {10, 20, 30, 40}},
        {1, 0, false, {}, {10, 20, 30, 40}},
        {1, 5, false, {}, {10, 20, 30, 40}},
    };
    const Items start{10, 20, 30, 40};
    for (const Case& c : cases) {
        IntList l(start);
        // One slot more than the expected items, filled with -7, which occurs in no list. If the
        // slot behind the copied items changes, too much was written; for a refused call it shows
        // that nothing was written.
        Items got(c.got.size() + 1, -7);
        ItemListGetN(l.list, got.data(), c.position, c.n);
        Items expectedGot = c.got;
        expectedGot.push_back(-7);
        if (!c.accepted)
            expectedGot = Items(1, -7);
        got.resize(expectedGot.size());
        EXPECT_EQ(got, expectedGot) << c.position << "/" << c.n;

        // Remove follows the same position rules as get, so both are held against the same
        // expected output.
        Items removed(c.got.size() + 1, -7);
        ItemListRemoveN(l.list, removed.data(), c.position, c.n);
        EXPECT_EQ(l.Items(), c.removed) << c.position << "/" << c.n;
        EXPECT_EQ(removed, expectedGot) << "remove copies out what it removes";

        IntList r(start);
        const int32_t with[2] = {7, 8};
        ItemListReplaceN(r.list, with, c.position, c.n);
        // 7 and 8 do not occur in the start list, so an accepted replacement must change it and a
        // refused one must leave it equal.
        EXPECT_EQ(r.Items() != start, c.accepted) << c.position << "/" << c.n;

        // ItemListItemPtr takes a position but no count, so only the single-item cases apply to
        // it.
        if (c.n == 1) {
            // A separate list is needed because l has already lost the removed items.
            IntList fresh(start);
            void* p = ItemListItemPtr(fresh.list, c.position);
            EXPECT_EQ(p != nullptr, c.accepted) << c.position;
            if (p) {
                EXPECT_EQ(*static_cast<int32_t*>(p), c.got[0]);
            }
        }
    }
    IntList l(start);
    // A null destination still removes the items; they are just not copied out.
    ItemListRemoveN(l.list, nullptr, 2, 2);
    EXPECT_EQ(l.Items(), (Items{10, 40}));
    IntList empty;
    int32_t out = -7;
    // Position 0 means the last item, and an empty list has none, so the call leaves out as it
    // was.
    ItemListGet(empty.list, &out, 0);
    EXPECT_EQ(out, -7);
    EXPECT_EQ(ItemListItemPtr(empty.list, 0), nullptr);
}

TEST(ToolboxItemLists, RemoveKeepsCapacityAndClearKeepsBlock)
{
    IntList l({1, 2, 3, 4, 5, 6});
    // Six single inserts have made 11 slots, more than the list needs, so a shrinking block would
    // show.
    int32_t capacity = l.Capacity();
    ItemListRemove(l.list, nullptr, 1);
    EXPECT_EQ(l.Capacity(), capacity);
    ItemListClear(l.list);
    EXPECT_EQ(ItemListCount(l.list), 0);
    EXPECT_EQ(l.Capacity(), capacity);
    int32_t v = 3;
    ItemListInsert(l.list, &v, 0);
    // Compacting is what gives the spare slots back: capacity falls to the count of 1, and the
    // block to 28 + 4 = 32 bytes.
    ItemListCompact(l.list);
    EXPECT_EQ(l.Capacity(), 1);
    EXPECT_EQ(GetHandleSize(l.list), 32);
}

TEST(ToolboxItemLists, ReserveGrowsOnlyByWhatIsMissing)
{
    IntList l({1, 2});
    ASSERT_EQ(l.Capacity(), 5);
    // The argument counts free slots, not total capacity. Two of five slots are used, so three
    // more already fit and nothing changes.
    EXPECT_EQ(ItemListReserve(l.list, 3), 1);
    EXPECT_EQ(l.Capacity(), 5);
    // Ten free slots behind two items need 12 in all, so exactly 7 are added, without the default
    // increment.
    EXPECT_EQ(ItemListReserve(l.list, 10), 1);
    EXPECT_EQ(l.Capacity(), 12);
}

TEST(ToolboxItemLists, CopyAppendAndEqual)
{
    IntList a({1, 2, 3});
    // The minimum growth comes first and the percentage second. Both differ from the defaults, so
    // the checks below show that the copy takes them over.
    ItemListSetGrowth(a.list, 7, 50);
    ItemList copy = ItemListCopy(a.list);
    ASSERT_NE(copy, nullptr);
    const auto* h = static_cast<const ItemListHeader*>(copy->block);
    EXPECT_EQ(h->count, 3);
    // The copy has room for just its three items, although the source has 5 slots.
    EXPECT_EQ(h->capacity, 3);
    EXPECT_EQ(h->minimumGrowth, 7);
    EXPECT_EQ(h->growthPercent, 50);
    EXPECT_EQ(ItemListEqual(a.list, copy), 1);

    IntList b({4, 5});
    EXPECT_EQ(ItemListAppend(copy, b.list), 1);
    // Read again because the append had to grow the block, which may have moved. Capacity is
    // exactly 3 + 2 = 5: appending ignores the minimum growth of 7.
    h = static_cast<const ItemListHeader*>(copy->block);
    EXPECT_EQ(h->count, 5);
    EXPECT_EQ(h->capacity, 5);
    EXPECT_EQ(ItemListEqual(a.list, copy), 0);
    // A list can be appended to itself: its five items are doubled to ten, so index 9 holds the
    // old fifth item, 5, even though the block grows during the call.
    EXPECT_EQ(ItemListAppend(copy, copy), 1);
    EXPECT_EQ(ItemListCount(copy), 10);
    EXPECT_EQ(static_cast<int32_t*>(ItemListData(copy))[9], 5);
    ItemListDispose(copy);

    IntList empty;
    // An empty or null source counts as success with nothing to add, while a null destination
    // fails. Lists with different item sizes are refused.
    EXPECT_EQ(ItemListAppend(a.list, empty.list), 1);
    EXPECT_EQ(ItemListAppend(a.list, nullptr), 1);
    EXPECT_EQ(ItemListAppend(nullptr, b.list), 0);
    ItemList shorts = ItemListNew(2);
    int16_t s = 1;
    ItemListInsert(shorts, &s, 0);
    EXPECT_EQ(ItemListAppend(a.list, shorts), 0);

    ItemList twoShorts = ItemListNew(2);
    ItemListInsert(twoShorts, &s, 0);
    ItemListInsert(twoShorts, &s, 0);
    IntList two({1, 1});
    EXPECT_EQ(ItemListEqual(two.list, twoShorts), 0) << "equal counts, different item sizes";
    // Two null lists are equal; a null list and a real one are not.
    EXPECT_EQ(ItemListEqual(nullptr, nullptr), 1);
    EXPECT_EQ(ItemListEqual(a.list, nullptr), 0);
    ItemListDispose(shorts);
    ItemListDispose(twoShorts);
}

TEST(ToolboxItemLists, FindAndRemoveDuplicates)
{
    IntList l({5, 3, 5, 1, 3, 5});
    int32_t key = 5;
    // The search starts at the given position, that item included, and returns a position from 1,
    // or 0 for no match. Start 2 skips the first 5 and finds the one at 3. Start 0 is the last
    // item and -1 the first; 7 and -2 lie outside the six items.
    struct Case {
        int32_t start;
        int32_t found;
    } cases[] = {{1, 1}, {2, 3}, {4, 6}, {0, 6}, {-1, 1}, {7, 0}, {-2, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(ItemListFind(l.list, &key, c.start, CompareInts), c.found) << c.start;
    EXPECT_EQ(ItemListFind(l.list, &key, 2, nullptr), 3) << "byte comparison";
    key = 9;
    EXPECT_EQ(ItemListFind(l.list, &key, 1, CompareInts), 0);
    EXPECT_EQ(ItemListFind(l.list, nullptr, 1, CompareInts), 0);

    ItemListRemoveDuplicates(l.list, CompareInts);
    // The first of each set of equal items stays in its place in the order; the list is not
    // sorted.
    EXPECT_EQ(l.Items(), (Items{5, 3, 1}));
}

TEST(ToolboxItemLists, ApplyWalksBothWaysAndStopsOnNegative)
{
    IntList l({1, 2, 3, 4});
    struct Walk {
        std::vector<int32_t> positions;
        int32_t stopAt;
    };
    // It captures nothing, so it converts to a plain function pointer; its state travels through
    // the user pointer.
    auto fn = [](int32_t position, void* item, void* user) -> int32_t {
        auto* walk = static_cast<Walk*>(user);
        walk->positions.push_back(position);
        return *static_cast<int32_t*>(item) == walk->stopAt ? -5 : position * 10;
    };
    // No item is 0, so this walk never stops early. The result is what the last call returned: 4 *
    // 10 = 40.
    Walk forward{{}, 0};
    EXPECT_EQ(ItemListApply(l.list, 1, fn, &forward), 40);
    EXPECT_EQ(forward.positions, (Items{1, 2, 3, 4}));
    Walk backward{{}, 2};
    // Direction 0 goes from the last item to the first. At item 2 the callback returns -5, which
    // ends the walk and becomes the result, so position 1 is not visited.
    EXPECT_EQ(ItemListApply(l.list, 0, fn, &backward), -5);
    EXPECT_EQ(backward.positions, (Items{4, 3, 2}));
    IntList empty;
    EXPECT_EQ(ItemListApply(empty.list, 1, fn, &forward), 0);
    EXPECT_EQ(ItemListApply(l.list, 1, nullptr, nullptr), 0);

    // The count is read anew before each call.
    auto shrink = [](int32_t position, void*, void* user) -> int32_t {
        ItemListRemove(static_cast<ItemList>(user), nullptr, 0);
        return position;
    };
    // Each call removes the last item: after position 1 three are left, after position 2 two are
    // left, and position 3 is then past the end. The last value returned is 2.
    EXPECT_EQ(ItemListApply(l.list, 1, shrink, l.list), 2);
    EXPECT_EQ(ItemListCount(l.list), 2);
}

TEST(ToolboxItemLists, DisposeBlocksFreesEveryItem)
{
    testheap::Scope heapScope;
    int before = testheap::LiveBlocks();
    ItemList list = ItemListNew(sizeof(void*));
    for (int i = 0; i < 3; ++i) {
        ToolboxHandle* block = AllocHandle(0);
        // The address of the pointer is passed, so the list stores the handle pointer itself,
        // which is what ItemListDisposeBlocks later frees.
        ItemListInsert(list, &block, 0);
    }
    ItemListDisposeBlocks(list);
    // Back to the earlier number means that the list's own handle and block went too, not just the
    // three items.
    EXPECT_EQ(testheap::LiveBlocks(), before);
}

TEST(ToolboxItemLists, FailedGrowthLeavesTheListAsItWas)
{
    // Declared before the list, so it is destroyed after it and the list is freed while the scope
    // is still open.
    testheap::Scope heapScope;
    // Five items fill all 5 slots, so the next insert has to grow the block and runs into the
    // failing allocation.
    IntList l({1, 2, 3, 4, 5});
    void* block = l.list->block;
    testheap::FailNth(1);
    int32_t v = 6;
    EXPECT_EQ(ItemListInsert(l.list, &v, 1), 0);
    EXPECT_EQ(l.list->block, block);
    EXPECT_EQ(l.Capacity(), 5);
    EXPECT_EQ(l.Items(), (Items{1, 2, 3, 4, 5}));
    // A copy needs a handle and a block. Failing the second allocation checks that the first is
    // given back: the two live blocks are the original's handle and block.
    testheap::FailNth(2);
    EXPECT_EQ(ItemListCopy(l.list), nullptr);
    EXPECT_EQ(testheap::LiveBlocks(), 2) << "only the original list is left";
}

TEST(ToolboxItemLists, SizesBeyond32BitsAreRefusedWithoutTouchingTheHeap)
{
    testheap::Scope heapScope;
    // Creating this list works because a new list has no slots yet; only growing it multiplies the
    // item size.
    ItemList big = ItemListNew(0x10000000);
    ASSERT_NE(big, nullptr);
    int calls = testheap::Allocations();
    // 16 times 0x10000000 is 0x100000000, which is 0 when cut to 32 bits. Without the range check
    // the list would claim 16 slots in a tiny block.
    EXPECT_EQ(ItemListGrow(big, 16), 0);
    EXPECT_EQ(ItemListInsertN(big, nullptr, 0, 0x7FFFFFFF), 0);
    // With the largest settings the default increment itself goes out of range, so growing by 0
    // must be refused as well.
    ItemListSetGrowth(big, 0x7FFFFFFF, 0x7FFFFFFF);
    EXPECT_EQ(ItemListGrow(big, 0), 0);
    EXPECT_EQ(testheap::Allocations(), calls);
    ItemListDispose(big);
}

TEST(ToolboxItemLists, NonPositiveGrowthStillMakesRoomForTheInsert)
{
    IntList l({1, 2, 3, 4, 5});
    // All 5 slots are in use and both settings are negative, so the default increment cannot
    // supply the room. The insert must still reach at least 5 + 3 = 8 slots before it writes.
    ItemListSetGrowth(l.list, -10, -300);
    const int32_t items[3] = {6, 7, 8};
    ASSERT_EQ(ItemListInsertN(l.list, items, 0, 3), 1);
    EXPECT_EQ(l.Items(), (Items{1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_GE(l.Capacity(), 8);
}

TEST(ToolboxItemLists, InsertingItemsOfTheListItselfInsertsTheirValues)
{
    testheap::Scope heapScope;
    // from is the position of the source inside the same list, n the number of items taken from
    // there. The values as they were before the call must arrive, wherever the block or the items
    // move meanwhile.
    struct Case {
        Items start;
        int32_t from, n, position;
        Items after;
    } cases[] = {
        // A full list (capacity 5): the block grows and moves away from the items.
        {{1, 2, 3, 4, 5}, 1, 1, 0, {1, 2, 3, 4, 5, 1}},
        {{1, 2, 3, 4, 5}, 4, 2, 1, {4, 5, 1, 2, 3, 4, 5}},
        // Room left: the items shift from under the source.
        {{1, 2, 3}, 2, 1, 1, {2, 1, 2, 3}},
        {{1, 2, 3}, 2, 2, 1, {2, 3, 1, 2, 3}},
        {{1, 2, 3}, 3, 1, -1, {3, 1, 2, 3}},
    };
    for (const Case& c : cases) {
        IntList l(c.start);
        // Capacity 5 decides which path a case takes: five items leave no slot, three leave two,
        // enough for the largest n here.
        ASSERT_EQ(l.Capacity(), 5);
        EXPECT_EQ(ItemListInsertN(l.list, ItemListItemPtr(l.list, c.from), c.position, c.n), 1);
        EXPECT_EQ(l.Items(), c.after) << "from " << c.from << " n " << c.n << " at " << c.position;
    }

    IntList sorted({10, 20, 30, 40, 50});
    ASSERT_EQ(ItemListInsertSorted(sorted.list, ItemListItemPtr(sorted.list, 2), CompareInts), 1);
    // The new 20 stands in front of the old one; the item pointer referred to the list that was
    // being changed.
    EXPECT_EQ(sorted.Items(), (Items{10, 20, 20, 30, 40, 50}));

    // Three of five slots are used, so no growth is needed and the failing allocation can hit only
    // the copy of the source item.
    IntList refused({1, 2, 3});
    testheap::FailNth(1); // the copy of the item
    EXPECT_EQ(ItemListInsert(refused.list, ItemListItemPtr(refused.list, 2), 1), 0);
    EXPECT_EQ(refused.Items(), (Items{1, 2, 3}));
}

// Each function takes a null list: those with a result return 0 or null, and for the others it is
// enough that the call returns.
TEST(ToolboxItemLists, NullListDoesNothing)
{
    int32_t v = 1;
    EXPECT_EQ(ItemListCount(nullptr), 0);
    EXPECT_EQ(ItemListItemSize(nullptr), 0);
    EXPECT_EQ(ItemListData(nullptr), nullptr);
    EXPECT_EQ(ItemListCopy(nullptr), nullptr);
    EXPECT_EQ(ItemListGrow(nullptr, 1), 0);
    EXPECT_EQ(ItemListReserve(nullptr, 1), 0);
    EXPECT_EQ(ItemListFind(nullptr, &v, 1, nullptr), 0);
    ItemListClear(nullptr);
    ItemListCompact(nullptr);
    ItemListRemove(nullptr, &v, 1);
    ItemListRemoveDuplicates(nullptr, nullptr);
    ItemListDispose(nullptr);
    ItemListDisposeBlocks(nullptr);
    ItemListSetGrowth(nullptr, 1, 1);
}
