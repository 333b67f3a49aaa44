// Toolbox comparisons, binary search and the three sorts, over plain arrays
// of fixed-size items and over item lists.
#include "toolbox.h"

#include <cmath>
#include <cstring>

namespace toolbox {
namespace {

// Reads both values with memcpy, so items need no alignment, and compares instead of subtracting,
// which would overflow for a pair such as INT32_MIN and 1.
template <typename T>
int32_t CompareValues(const void* a, const void* b)
{
    T x, y;
    std::memcpy(&x, a, sizeof x);
    std::memcpy(&y, b, sizeof y);
    return x < y ? -1 : x > y ? 1 : 0;
}

// A NaN on either side gives -1, so (NaN, 1) and (1, NaN) both answer "below". Such an order is
// not consistent, and loops that rely on this function need their own bounds.
template <typename T>
int32_t CompareReals(const void* a, const void* b)
{
    T x, y;
    std::memcpy(&x, a, sizeof x);
    std::memcpy(&y, b, sizeof y);
    if (std::isnan(x) || std::isnan(y) || x < y)
        return -1;
    return x > y ? 1 : 0;
}

// The item holds a pointer to the characters, not the characters themselves, so the pointer is
// copied out first.
const char* StringAt(const void* item)
{
    const char* s;
    std::memcpy(&s, item, sizeof s);
    return s;
}

// Folds A to Z only; other bytes, including those above 127, pass unchanged whatever the locale.
unsigned char AsciiLower(unsigned char c)
{
    return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}

// A comparison bound to its item size, so that a null function compares bytes.
struct Order {
    CompareFn compare;
    // Read only when compare is null; it is then the number of bytes compared.
    int32_t size;
    int32_t operator()(const void* a, const void* b) const
    {
        return compare ? compare(a, b) : CompareItemBytes(a, b, size);
    }
};

// Both units are loaded before either is stored, so exchanging an item with itself leaves it
// intact. The memcpy calls allow a Word at any address.
template <typename Word>
void SwapUnits(void* a, void* b, int32_t units)
{
    auto* p = static_cast<unsigned char*>(a);
    auto* q = static_cast<unsigned char*>(b);
    for (int32_t i = 0; i < units; ++i, p += sizeof(Word), q += sizeof(Word)) {
        Word x, y;
        std::memcpy(&x, p, sizeof x);
        std::memcpy(&y, q, sizeof y);
        std::memcpy(p, &y, sizeof y);
        std::memcpy(q, &x, sizeof x);
    }
}

// The index counts from 0, and the offset is multiplied in size_t so that it is not limited to the
// range of int32_t.
char* Item(void* base, int32_t index, int32_t size)
{
    return static_cast<char*>(base) + size_t(index) * size_t(size);
}

// A built-in comparison called directly, so that the compiler can inline it.
template <CompareFn Compare>
struct FixedOrder {
    int32_t operator()(const void* a, const void* b) const { return Compare(a, b); }
};

// An exchange routine called through its pointer, or n 32-bit words inline.
struct CallSwap {
    SwapFn fn;
    void operator()(void* a, void* b, int32_t size) const { fn(a, b, size); }
};
template <int32_t Words>
struct DwordSwap {
    // The size argument is ignored, so Words must match the item size: 1 for 4-byte items, 2 for
    // 8-byte items.
    void operator()(void* a, void* b, int32_t) const { SwapUnits<uint32_t>(a, b, Words); }
};

// SwapItemBytes: 32-bit words when both addresses and the size allow, else bytes.
inline void SwapItems(void* a, void* b, int32_t size)
{
    if (reinterpret_cast<uintptr_t>(a) % 4 == 0 && reinterpret_cast<uintptr_t>(b) % 4 == 0 && size % 4 == 0)
        SwapUnits<uint32_t>(a, b, size / 4);
    else
        SwapUnits<uint8_t>(a, b, size);
}

// ---- Heap sort over 1-based heap positions.

// The child of k that a sift-down over n items follows: the right one when
// the left compares below it, else the left; 0 when k has no child.
template <typename Below>
int32_t ChildToFollow(int32_t k, int32_t n, Below leftBelowRight)
{
    int32_t left = 2 * k, right = 2 * k + 1;
    if (left > n)
        return 0;
    return right <= n && leftBelowRight(left, right) ? right : left;
}

// Keeps the largest item at position 1: no parent compares below its child. Positions start at 1
// so that the parent of k is k / 2 and its children are 2k and 2k + 1.
template <typename OrderT>
struct Heap {
    char* base;
    int32_t size;
    OrderT order;
    char* At(int32_t k) const { return base + size_t(k - 1) * size_t(size); }
    void Swap(int32_t i, int32_t j) const { SwapItems(At(i), At(j), size); }

    // Expects positions 1 to k - 1 to form a heap already and extends it to k. An item equal to
    // its parent stays where it is.
    void SiftUp(int32_t k) const
    {
        while (k / 2 > 0 && order(At(k), At(k / 2)) > 0) {
            Swap(k, k / 2);
            k /= 2;
        }
    }

    // Only the item at position 1 may be out of place. It is exchanged with its larger child until
    // no child is above it; items beyond n are already sorted and are not touched.
    void SiftDown(int32_t n) const
    {
        auto below = [this](int32_t a, int32_t b) { return order(At(a), At(b)) < 0; };
        for (int32_t k = 1, child; (child = ChildToFollow(k, n, below)) != 0 && below(k, child); k = child)
            Swap(k, child);
    }
};

// ---- The same heap sort over plain values compared inline: the moving item
// is held aside while the items on its way move by one place, instead of
// being exchanged at every level; the comparisons are the same.
template <typename T, typename OrderT>
struct ValueHeap {
    char* base;
    OrderT order;
    T Load(int32_t k) const
    {
        T v;
        std::memcpy(&v, base + size_t(k - 1) * sizeof(T), sizeof v);
        return v;
    }
    void Store(int32_t k, T v) const { std::memcpy(base + size_t(k - 1) * sizeof(T), &v, sizeof v); }
    int32_t Compare(T a, T b) const { return order(&a, &b); }

    void SiftUp(int32_t k) const
    {
        // v is held aside, so position k is a gap that parents drop into. With 9 arriving below 5
        // below 7, 5 and then 7 move down and 9 is stored once at the top.
        T v = Load(k);
        for (; k / 2 > 0; k /= 2) {
            T parent = Load(k / 2);
            if (Compare(v, parent) <= 0)
                break;
            Store(k, parent);
        }
        Store(k, v);
    }

    // Item 1 is v; sifts it down over the first n items.
    void SiftDown(T v, int32_t n) const
    {
        // Reads only children of the gap, which have not been overwritten yet; the stale value in
        // the gap itself is never compared.
        auto below = [this](int32_t a, int32_t b) { return Compare(Load(a), Load(b)) < 0; };
        int32_t k = 1;
        for (int32_t child; (child = ChildToFollow(k, n, below)) != 0 && Compare(v, Load(child)) < 0; k = child)
            Store(k, Load(child));
        Store(k, v);
    }
};

// ---- Quick sort over item addresses.
template <typename OrderT, typename SwapT>
struct QuickSort {
    int32_t size;
    OrderT order;
    SwapT swap;

    void Swap(char* a, char* b) const { swap(a, b, size); }

    // Puts the low, middle and high items in order among themselves and returns the middle one,
    // which then holds the median. For exactly three items this is a complete sort.
    char* MedianOfThree(char* low, char* high) const
    {
        // Dividing by the size before halving keeps the address on an item boundary: six 4-byte
        // items span 20 bytes, 20 / 4 / 2 is 2, so middle is low + 8.
        char* middle = low + size_t(size) * (size_t(high - low) / size_t(size) / 2);
        if (order(low, middle) > 0)
            Swap(low, middle);
        if (order(low, high) > 0)
            Swap(low, high);
        if (order(middle, high) > 0)
            Swap(middle, high);
        return middle;
    }

    // Needs at least four items, as Run ensures. Returns the pivot's final place, with nothing
    // above it to the left and nothing below it to the right.
    char* Partition(char* low, char* high) const
    {
        if (high <= low)
            return low;
        // The pivot is parked next to the last item, because the median step has already left an
        // item at high that belongs on the right side.
        char* pivot = high - size;
        char* middle = MedianOfThree(low, high);
        if (middle != pivot)
            Swap(middle, pivot);
        char* i = low;
        char* j = pivot;
        for (;;) {
            // The step comes first because low was already placed by the median step. The address
            // test stops the scan even when the comparison keeps answering "below", as it does for
            // a NaN pivot.
            do
                i += size;
            while (i < pivot && order(i, pivot) < 0);
            do
                j -= size;
            while (j > low && order(j, pivot) > 0);
            if (i < j)
                Swap(i, j);
            else
                break;
        }
        // i stopped at the first item not below the pivot, so this exchange puts the pivot between
        // the two sides. If every item scanned was below, i has reached the pivot itself.
        if (i != pivot)
            Swap(i, pivot);
        return i;
    }

    // Sorts without recursion. The count must be at least 1, or high would lie before first;
    // ArrayQuickSort returns early for fewer than 2 items.
    void Run(char* first, int32_t count) const
    {
        constexpr int kStackEntries = 100;
        char* stack[kStackEntries];
        int used = 0;
        char* low = first;
        char* high = first + size_t(count - 1) * size_t(size);
        auto push = [&](char* l, char* h) {
            if (h > l && used < kStackEntries - 2) {
                stack[used++] = l;
                stack[used++] = h;
            }
        };
        for (;;) {
            // A range of one item is finished, so the next waiting one is taken. High comes off
            // before low because push stored them in the opposite order.
            if (high <= low) {
                if (used < 2)
                    return;
                high = stack[--used];
                low = stack[--used];
                continue;
            }
            size_t items = size_t(high - low) / size_t(size) + 1;
            if (items == 2) {
                if (order(low, high) > 0)
                    Swap(low, high);
                high = low;
            } else if (items == 3) {
                MedianOfThree(low, high);
                high = low;
            } else {
                char* p = Partition(low, high);
                // The larger side waits and the smaller is sorted first. Each waiting range thus
                // at least roughly halves the current one, so even 2^31 - 1 items leave about 30
                // ranges, or 60 entries, waiting. The side continued with still includes the
                // pivot, but it is shorter than the old range, so the loop ends.
                if (p - low > high - p) {
                    push(low, p - size);
                    low = p;
                } else {
                    push(p + size, high);
                    high = p;
                }
            }
        }
    }
};

} // namespace

int32_t CompareShorts(const void* a, const void* b) { return CompareValues<int16_t>(a, b); }
int32_t CompareInts(const void* a, const void* b) { return CompareValues<int32_t>(a, b); }
int32_t CompareFloats(const void* a, const void* b) { return CompareReals<float>(a, b); }
int32_t CompareDoubles(const void* a, const void* b) { return CompareReals<double>(a, b); }

// Both items must hold non-null, terminated strings, as strcmp requires.
int32_t CompareStrings(const void* a, const void* b)
{
    return std::strcmp(StringAt(a), StringAt(b));
}

int32_t CompareStringsNoCase(const void* a, const void* b)
{
    auto* s = reinterpret_cast<const unsigned char*>(StringAt(a));
    auto* t = reinterpret_cast<const unsigned char*>(StringAt(b));
    for (;; ++s, ++t) {
        // Testing *s alone is enough: when d is 0 and s has ended, t has ended too. Letters
        // compare in lower case, so "A" against "_" gives 97 - 95 = 2.
        int32_t d = int32_t(AsciiLower(*s)) - int32_t(AsciiLower(*t));
        if (d || !*s)
            return d;
    }
}

// Compares as unsigned bytes from the lowest address, which is not numeric order for little-endian
// integers: 256 (00 01) sorts before 1 (01 00). A size of 0 or less makes all items equal.
int32_t CompareItemBytes(const void* a, const void* b, int32_t size)
{
    return size > 0 ? std::memcmp(a, b, size_t(size)) : 0;
}

void SwapItemBytes(void* a, void* b, int32_t size)
{
    SwapItems(a, b, size);
}

// Exchanges whole words only, so the size must be a multiple of 4; QuickSortSwapFor picks this
// routine only then.
void SwapDwords(void* a, void* b, int32_t size) { SwapUnits<uint32_t>(a, b, size / 4); }
void SwapWords(void* a, void* b, int32_t size) { SwapUnits<uint16_t>(a, b, size / 2); }
void SwapBytes(void* a, void* b, int32_t size) { SwapUnits<uint8_t>(a, b, size); }

// Picks the widest unit that divides the size: 7 gives bytes, 6 gives 16-bit words, 12 gives
// 32-bit words.
SwapFn QuickSortSwapFor(int32_t itemSize)
{
    if (itemSize % 2)
        return SwapBytes;
    if (itemSize % 4)
        return SwapWords;
    return SwapDwords;
}

// Returns the 0-based index of a match, or -insertion - 1 if there is none. In {10, 20, 30} the
// key 25 compares above 20 and below 30, so insertion is 2 and the result -3. Among equal items it
// may return any of them. The key is always the first argument of the comparison.
int32_t ArrayBinarySearch(const void* base, int32_t count, int32_t itemSize, const void* key, CompareFn compare)
{
    Order order{compare, itemSize};
    int32_t low = 0, high = count - 1, middle = 0, last = -1;
    while (low <= high) {
        // The sum is taken in 64 bits, as two large indexes could overflow int32_t.
        middle = int32_t((int64_t(low) + high) >> 1);
        last = order(key, Item(const_cast<void*>(base), middle, itemSize));
        if (last == 0)
            return middle;
        if (last < 0)
            high = middle - 1;
        else
            low = middle + 1;
    }
    // The last probe decides the side. With no items the starting values give insertion 0 and the
    // result -1.
    int32_t insertion = last > 0 ? middle + 1 : middle;
    return -insertion - 1;
}

// Exchanges neighbours only when the left one is strictly above, so equal items keep their order.
void ArrayInsertionSort(void* base, int32_t count, int32_t itemSize, CompareFn compare)
{
    Order order{compare, itemSize};
    for (int32_t i = 1; i < count; ++i)
        for (int32_t j = i; j > 0 && order(Item(base, j - 1, itemSize), Item(base, j, itemSize)) > 0; --j)
            SwapItems(Item(base, j - 1, itemSize), Item(base, j, itemSize), itemSize);
}

namespace {

// Builds the heap one item at a time, then moves the largest item behind the shrinking heap until
// one item is left. Equal items may change order.
template <typename OrderT>
void HeapSort(char* base, int32_t count, int32_t itemSize, OrderT order)
{
    Heap<OrderT> heap{base, itemSize, order};
    for (int32_t k = 2; k <= count; ++k)
        heap.SiftUp(k);
    for (int32_t n = count; n >= 2; --n) {
        heap.Swap(1, n);
        heap.SiftDown(n - 1);
    }
}

template <typename T, typename OrderT>
void ValueHeapSort(char* base, int32_t count, OrderT order)
{
    ValueHeap<T, OrderT> heap{base, order};
    for (int32_t k = 2; k <= count; ++k)
        heap.SiftUp(k);
    for (int32_t n = count; n >= 2; --n) {
        // The last value must be saved before the root overwrites its place; SiftDown then stores
        // it into the gap at position 1 or below.
        T last = heap.Load(n);
        heap.Store(n, heap.Load(1));
        heap.SiftDown(last, n - 1);
    }
}

template <typename OrderT, typename SwapT>
void QuickSortWith(char* base, int32_t count, int32_t itemSize, OrderT order, SwapT swap)
{
    QuickSort<OrderT, SwapT>{itemSize, order, swap}.Run(base, count);
}

} // namespace

void ArrayHeapSort(void* base, int32_t count, int32_t itemSize, CompareFn compare)
{
    char* items = static_cast<char*>(base);
    // ValueHeap steps by sizeof(T), so the item size must be checked too: 12-byte records led by
    // an int take the general path, which moves whole records.
    if (compare == CompareInts && itemSize == 4)
        ValueHeapSort<int32_t>(items, count, FixedOrder<CompareInts>{});
    else
        HeapSort(items, count, itemSize, Order{compare, itemSize});
}

void ArrayQuickSort(void* base, int32_t count, int32_t itemSize, CompareFn compare)
{
    // Also protects the divisions by the item size further down.
    if (count < 2 || itemSize < 1)
        return;
    char* items = static_cast<char*>(base);
    // The common built-in comparisons of their own item sizes run inline;
    // everything else goes through the function pointers.
    if (compare == CompareInts && itemSize == 4)
        QuickSortWith(items, count, itemSize, FixedOrder<CompareInts>{}, DwordSwap<1>{});
    else if (compare == CompareFloats && itemSize == 4)
        QuickSortWith(items, count, itemSize, FixedOrder<CompareFloats>{}, DwordSwap<1>{});
    else if (compare == CompareDoubles && itemSize == 8)
        QuickSortWith(items, count, itemSize, FixedOrder<CompareDoubles>{}, DwordSwap<2>{});
    else
        QuickSortWith(items, count, itemSize, Order{compare, itemSize}, CallSwap{QuickSortSwapFor(itemSize)});
}

// Turns the 0-based result into an item number from 1, leaving 0 to mean not found.
int32_t ItemListBinarySearch(ItemList list, const void* key, CompareFn compare)
{
    if (!key || ItemListCount(list) == 0)
        return 0;
    int32_t r = ArrayBinarySearch(ItemListData(list), ItemListCount(list), ItemListItemSize(list), key, compare);
    return r >= 0 ? r + 1 : 0;
}

// Equal neighbours count as sorted, and so does a list of fewer than two items; a null list does
// not.
int32_t ItemListIsSorted(ItemList list, CompareFn compare)
{
    if (!list)
        return 0;
    Order order{compare, ItemListItemSize(list)};
    for (int32_t i = 1; i < ItemListCount(list); ++i)
        if (order(ItemListItemPtr(list, i), ItemListItemPtr(list, i + 1)) > 0)
            return 0;
    return 1;
}

void ItemListQuickSort(ItemList list, CompareFn compare)
{
    if (ItemListCount(list) > 0)
        ArrayQuickSort(ItemListData(list), ItemListCount(list), ItemListItemSize(list), compare);
}

void ItemListHeapSort(ItemList list, CompareFn compare)
{
    if (ItemListCount(list) > 0)
        ArrayHeapSort(ItemListData(list), ItemListCount(list), ItemListItemSize(list), compare);
}

void ItemListInsertionSort(ItemList list, CompareFn compare)
{
    if (ItemListCount(list) > 0)
        ArrayInsertionSort(ItemListData(list), ItemListCount(list), ItemListItemSize(list), compare);
}

// A match inserts at the matching item's own number. Otherwise 25 into {10, 20, 30} gives r = -3,
// insertion 2 and position 3, while 40 gives insertion 3, equal to the count, and so position 0,
// the same value used for an empty list.
int32_t ItemListInsertSorted(ItemList list, const void* item, CompareFn compare)
{
    if (!list || !item)
        return 0;
    int32_t count = ItemListCount(list);
    if (count == 0)
        return ItemListInsert(list, item, 0);
    int32_t r = ArrayBinarySearch(ItemListData(list), count, ItemListItemSize(list), item, compare);
    if (r >= 0)
        return ItemListInsert(list, item, r + 1);
    int32_t insertion = -r - 1;
    return ItemListInsert(list, item, insertion == count ? 0 : insertion + 1);
}

} // namespace toolbox
