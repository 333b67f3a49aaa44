// Toolbox item lists: a handle whose block holds the list header and then
// the items back to back. Sizes are computed in 64 bits, so that no request
// can wrap around; a block must stay within 32 bits.
#include "toolbox.h"

#include "heap.h"

#include <algorithm>
#include <cstring>

namespace toolbox {
namespace {

// Implements growable lists inside a single handle block: a header, then the items. Operations
// turn a 1-based position into an address, and the ones that add items first make room through the
// handle's resize. A resize may move the block, so header references and item pointers taken
// earlier must be fetched again afterwards. Count is the number of items in use and capacity the
// number the block has room for; removing and clearing lower the count alone. Calls with a bad
// position or a null list are refused without a message.
ItemListHeader& Header(ItemList list)
{
    return *static_cast<ItemListHeader*>(list->block);
}

char* Items(ItemList list)
{
    return static_cast<char*>(list->block) + sizeof(ItemListHeader);
}

char* At(ItemList list, int32_t position)
{
    // Position 1 is the first item, so with 8-byte items position 3 starts 16 bytes into the
    // items.
    return Items(list) + size_t(position - 1) * size_t(Header(list).itemSize);
}

size_t Bytes(ItemList list, int32_t n)
{
    return size_t(n) * size_t(Header(list).itemSize);
}

// Resizes the block to hold this many items; false when the size does not
// fit or the heap refuses.
bool ResizeForItems(ItemList list, int64_t items)
{
    // Ten 8-byte items need 28 + 80 = 108 bytes. The overhead is 4 bytes more than the 24-byte
    // header.
    int64_t bytes = int64_t(kItemListOverhead) + items * Header(list).itemSize;
    if (items < 0 || items > INT32_MAX || bytes > int64_t(UINT32_MAX))
        return false;
    return SetHandleSize(list, uint32_t(bytes)) != 0;
}

// The position of get, replace, remove, item pointer and find: 0 is the
// last item, -1 the first.
int32_t Normalise(ItemList list, int32_t position)
{
    // In an empty list 0 becomes 0 and -1 becomes 1; CheckedRange refuses both, since neither lies
    // between 1 and the count.
    if (position == 0)
        return Header(list).count;
    if (position == -1)
        return 1;
    return position;
}

// The normalised first position of an n-item range that lies within the
// list, or 0 when the call must be refused.
int32_t CheckedRange(ItemList list, int32_t position, int32_t n)
{
    if (!list || n < 1)
        return 0;
    int32_t first = Normalise(list, position);
    // Computed in 64 bits, so that a large n cannot wrap round and pass. With 5 items, position 4
    // and n 2 pass, while n 3 would end at 6 and fail.
    if (first < 1 || int64_t(first) + n - 1 > Header(list).count)
        return 0;
    return first;
}

// True when p points into the list's block.
bool InBlock(ItemList list, const void* p)
{
    auto at = reinterpret_cast<uintptr_t>(p);
    auto block = reinterpret_cast<uintptr_t>(list->block);
    return list->block && at >= block && at - block < list->size;
}

// A heap copy of items that the caller took from the list itself, so that
// they survive the block's growth and the shifting of the items.
class ItemsCopy {
public:
    ItemsCopy() = default;
    ItemsCopy(const ItemsCopy&) = delete;
    ItemsCopy& operator=(const ItemsCopy&) = delete;
    ~ItemsCopy() { heap::Free(copy_); }
    // items themselves, or a copy when they lie in the list's block; null
    // when the copy cannot be made.
    const void* Of(ItemList list, const void* items, size_t bytes)
    {
        // Items from elsewhere, and null, are returned as they are. Call this once per object, as
        // the destructor frees a single copy.
        if (!items || !InBlock(list, items))
            return items;
        copy_ = heap::Allocate(bytes);
        if (copy_)
            std::memcpy(copy_, items, bytes);
        return copy_;
    }

private:
    void* copy_ = nullptr;
};

} // namespace

ItemList ItemListNew(int32_t itemSize)
{
    if (itemSize < 1)
        return nullptr;
    ItemList list = AllocHandle(kItemListOverhead);
    if (!list)
        return nullptr;
    ItemListHeader& h = Header(list);
    h.magic = kItemListMagic;
    h.growthPercent = 10;
    h.minimumGrowth = 4;
    h.capacity = 0;
    h.itemSize = itemSize;
    h.count = 0;
    return list;
}

void ItemListSetGrowth(ItemList list, int32_t minimumGrowth, int32_t growthPercent)
{
    if (!list)
        return;
    Header(list).minimumGrowth = minimumGrowth;
    Header(list).growthPercent = growthPercent;
}

void ItemListDispose(ItemList list)
{
    FreeHandle(list);
}

void ItemListDisposeBlocks(ItemList list)
{
    if (!list)
        return;
    for (int32_t i = 1; i <= Header(list).count; ++i) {
        void* block;
        // Each item must begin with a pointer to a heap block. It is copied out bytewise because
        // an item need not be aligned for a pointer.
        std::memcpy(&block, At(list, i), sizeof block);
        heap::Free(block);
    }
    ItemListDispose(list);
}

void ItemListClear(ItemList list)
{
    // The block and its capacity stay, so refilling the list needs no new memory up to the old
    // size.
    if (list)
        Header(list).count = 0;
}

void ItemListCompact(ItemList list)
{
    // The capacity changes only after the resize succeeds; on failure the list stays as it was.
    if (list && ResizeForItems(list, Header(list).count))
        Header(list).capacity = Header(list).count;
}

ItemList ItemListCopy(ItemList list)
{
    if (!list)
        return nullptr;
    const ItemListHeader& src = Header(list);
    ItemList copy = ItemListNew(src.itemSize);
    if (!copy)
        return nullptr;
    if (!ResizeForItems(copy, src.count)) {
        ItemListDispose(copy);
        return nullptr;
    }
    ItemListHeader& h = Header(copy);
    // The copy's capacity equals its count, so spare room in the source is not carried over.
    h.count = h.capacity = src.count;
    h.growthPercent = src.growthPercent;
    h.minimumGrowth = src.minimumGrowth;
    std::memcpy(Items(copy), Items(list), Bytes(list, src.count));
    return copy;
}

int32_t ItemListAppend(ItemList dest, ItemList src)
{
    if (!src || Header(src).count == 0)
        return 1;
    if (!dest || Header(dest).itemSize != Header(src).itemSize)
        return 0;
    // Both counts are read before the resize and kept, since dest and src may be one list;
    // appending a list of 3 to itself gives 6.
    int32_t destCount = Header(dest).count;
    int32_t srcCount = Header(src).count;
    int64_t total = int64_t(destCount) + srcCount;
    if (!ResizeForItems(dest, total))
        return 0;
    // dest may be src itself: its block has moved, so read src only now.
    std::memmove(Items(dest) + Bytes(dest, destCount), Items(src), Bytes(src, srcCount));
    // The block was sized for exactly this total, so spare room that dest had is given up.
    Header(dest).count = Header(dest).capacity = int32_t(total);
    return 1;
}

int32_t ItemListInsert(ItemList list, const void* item, int32_t position)
{
    return ItemListInsertN(list, item, position, 1);
}

int32_t ItemListInsertN(ItemList list, const void* items, int32_t position, int32_t n)
{
    // Accepts -1 for the front, 0 for the end, and 1 to count + 1.
    if (!list || n < 1 || position < -1 || int64_t(position) > int64_t(Header(list).count) + 1)
        return 0;
    ItemsCopy copy;
    // Must come before growing and shifting, as both could disturb items that lie in this list.
    const void* source = copy.Of(list, items, Bytes(list, n));
    // Null items ask for zeroed entries, whereas a null source for non-null items means that the
    // copy failed.
    if (items && !source)
        return 0;
    items = source;
    if (int64_t(position) == int64_t(Header(list).count) + 1)
        position = 0;
    // The negative argument asks for n places on top of the normal growth step, so that later
    // inserts need fewer resizes.
    if (int64_t(Header(list).count) + n > Header(list).capacity && !ItemListGrow(list, -n))
        return 0;
    // Fetched after the growth, which may have moved the block.
    ItemListHeader& h = Header(list);
    // Inserting at the front of an empty list is the same as appending.
    if (position == -1)
        position = h.count > 0 ? 1 : 0;
    char* gap = position == 0 ? Items(list) + Bytes(list, h.count) : At(list, position);
    // The items from position onwards move up by n. With 5 items, position 2 and n 3, four items
    // move three places; the ranges overlap, hence memmove.
    if (position != 0)
        std::memmove(gap + Bytes(list, n), gap, Bytes(list, h.count - position + 1));
    if (items)
        std::memcpy(gap, items, Bytes(list, n));
    else
        std::memset(gap, 0, Bytes(list, n));
    h.count += n;
    return 1;
}

int32_t ItemListGrow(ItemList list, int32_t n)
{
    if (!list)
        return 0;
    const ItemListHeader& h = Header(list);
    // The step is taken from the whole capacity: 20 places at 10 percent give 22, so the new
    // capacity is 42. The minimum growth applies when that is larger, as with an empty list.
    int64_t increment = int64_t(h.capacity) * (100 + int64_t(h.growthPercent)) / 100;
    increment = std::max<int64_t>({increment, h.minimumGrowth, 0});
    // A positive n adds exactly n places, 0 adds the step, and a negative n adds the step plus its
    // magnitude: a new list grown by -1 gets 4 + 1 = 5.
    int64_t growth = n == 0 ? increment : n < 0 ? increment - int64_t(n) : n;
    int64_t capacity = int64_t(h.capacity) + growth;
    if (!ResizeForItems(list, capacity))
        return 0;
    // The header is looked up again because h may refer to the block before it moved.
    Header(list).capacity = int32_t(capacity);
    return 1;
}

int32_t ItemListReserve(ItemList list, int32_t n)
{
    if (!list)
        return 0;
    int64_t room = int64_t(Header(list).capacity) - Header(list).count;
    if (room >= n)
        return 1;
    // Adds just the shortfall: capacity 10, count 8 and n 5 leave room for 2, so 3 places are
    // added.
    return ItemListGrow(list, int32_t(n - room));
}

int32_t ItemListEqual(ItemList a, ItemList b)
{
    if (a == b)
        return 1;
    if (!a || !b)
        return 0;
    if (Header(a).itemSize != Header(b).itemSize || Header(a).count != Header(b).count)
        return 0;
    // Compares raw bytes of the items in use; capacity and growth settings do not matter.
    return std::memcmp(Items(a), Items(b), Bytes(a, Header(a).count)) == 0 ? 1 : 0;
}

void ItemListReplace(ItemList list, const void* item, int32_t position)
{
    ItemListReplaceN(list, item, position, 1);
}

void ItemListReplaceN(ItemList list, const void* items, int32_t position, int32_t n)
{
    int32_t first = items ? CheckedRange(list, position, n) : 0;
    if (first)
        std::memmove(At(list, first), items, Bytes(list, n));
}

void ItemListRemove(ItemList list, void* out, int32_t position)
{
    ItemListRemoveN(list, out, position, 1);
}

void ItemListRemoveN(ItemList list, void* out, int32_t position, int32_t n)
{
    int32_t first = CheckedRange(list, position, n);
    if (!first)
        return;
    ItemListHeader& h = Header(list);
    // The items are handed out before the shift below overwrites them.
    if (out)
        std::memmove(out, At(list, first), Bytes(list, n));
    // With 10 items, removing 2 from position 3 leaves 6 behind them to move down.
    int32_t behind = h.count - (first + n - 1);
    std::memmove(At(list, first), At(list, first + n), Bytes(list, behind));
    h.count -= n;
}

void ItemListGet(ItemList list, void* out, int32_t position)
{
    ItemListGetN(list, out, position, 1);
}

void ItemListGetN(ItemList list, void* out, int32_t position, int32_t n)
{
    int32_t first = out ? CheckedRange(list, position, n) : 0;
    if (first)
        std::memmove(out, At(list, first), Bytes(list, n));
}

void* ItemListItemPtr(ItemList list, int32_t position)
{
    int32_t at = CheckedRange(list, position, 1);
    // The pointer goes stale when the block moves or items are shifted.
    return at ? At(list, at) : nullptr;
}

void* ItemListData(ItemList list)
{
    return list ? Items(list) : nullptr;
}

int32_t ItemListItemSize(ItemList list)
{
    return list ? Header(list).itemSize : 0;
}

int32_t ItemListCount(ItemList list)
{
    return list ? Header(list).count : 0;
}

int32_t ItemListFind(ItemList list, const void* key, int32_t start, CompareFn compare)
{
    if (!key)
        return 0;
    int32_t first = CheckedRange(list, start, 1);
    if (!first)
        return 0;
    int32_t size = Header(list).itemSize;
    for (int32_t i = first; i <= Header(list).count; ++i) {
        const void* item = At(list, i);
        // The key is passed first and the item second, which matters to a compare function that
        // treats its arguments differently.
        int32_t result = compare ? compare(key, item) : CompareItemBytes(key, item, size);
        if (result == 0)
            return i;
    }
    return 0;
}

void ItemListRemoveDuplicates(ItemList list, CompareFn compare)
{
    if (!list)
        return;
    for (int32_t i = 1; i < Header(list).count; ++i) {
        int32_t k = ItemListFind(list, At(list, i), i + 1, compare);
        while (k) {
            ItemListRemove(list, nullptr, k);
            // The item after the removed one has slid into position k, so the search resumes
            // there. When the last item was removed, k lies beyond the count and the search
            // returns 0. The earliest of equal items is the one that stays.
            k = ItemListFind(list, At(list, i), k, compare);
        }
    }
}

int32_t ItemListApply(ItemList list, int32_t forward, ApplyFn fn, void* userData)
{
    if (!list || !fn)
        return 0;
    int32_t result = 0;
    if (forward) {
        // The count is read anew on each pass, so a callback that changes the length of the list
        // changes where the walk ends.
        for (int32_t i = 1; i <= Header(list).count; ++i)
            if ((result = fn(i, At(list, i), userData)) < 0)
                break;
    } else {
        // The upper bound stops the walk if the callback has shortened the list below the next
        // position.
        for (int32_t i = Header(list).count; i >= 1 && i <= Header(list).count; --i)
            if ((result = fn(i, At(list, i), userData)) < 0)
                break;
    }
    // The value of the last callback made, negative if it stopped the walk, or 0 for an empty
    // list.
    return result;
}

} // namespace toolbox
