// The toolbox: resizable memory handles, growable lists of fixed-size items
// addressed by 1-based position, an assertion box, sorting and searching.
// The unit keeps no state and takes no locks; callers serialise their use of
// a list.
#pragma once

#include <cstddef>
#include <cstdint>

namespace toolbox {

// ---- Handles.
struct ToolboxHandle {
    void* block;   // null for a handle of size 0
    uint32_t size; // bytes
};

ToolboxHandle* AllocHandle(uint32_t size);
void FreeHandle(ToolboxHandle* h);
int32_t GetHandleSize(ToolboxHandle* h);
int32_t SetHandleSize(ToolboxHandle* h, uint32_t newSize);

// Shows the assertion box and aborts the process (exit code 3) when
// condition is zero.
void ToolboxAssert(intptr_t condition, const char* file, int line, const char* message);

// ---- Item lists.
using ItemList = ToolboxHandle*;

struct ItemListHeader {
    int32_t magic;
    int32_t growthPercent;
    int32_t minimumGrowth;
    int32_t capacity;
    int32_t itemSize;
    int32_t count;
};
constexpr int32_t kItemListMagic = 0x4C495354; // 'LIST'
constexpr uint32_t kItemListOverhead = 28;     // block bytes beyond the items

// compare(a, b): below, equal to or above 0. Null means CompareItemBytes.
using CompareFn = int32_t (*)(const void* a, const void* b);
// fn(position, item, userData); a negative result stops the walk.
using ApplyFn = int32_t (*)(int32_t position, void* item, void* userData);

ItemList ItemListNew(int32_t itemSize);
void ItemListSetGrowth(ItemList list, int32_t minimumGrowth, int32_t growthPercent);
void ItemListDispose(ItemList list);
void ItemListDisposeBlocks(ItemList list);
void ItemListClear(ItemList list);
void ItemListCompact(ItemList list);
ItemList ItemListCopy(ItemList list);
int32_t ItemListAppend(ItemList dest, ItemList src);
int32_t ItemListInsert(ItemList list, const void* item, int32_t position);
int32_t ItemListInsertN(ItemList list, const void* items, int32_t position, int32_t n);
int32_t ItemListGrow(ItemList list, int32_t n);
int32_t ItemListReserve(ItemList list, int32_t n);
int32_t ItemListEqual(ItemList a, ItemList b);
void ItemListReplace(ItemList list, const void* item, int32_t position);
void ItemListReplaceN(ItemList list, const void* items, int32_t position, int32_t n);
void ItemListRemove(ItemList list, void* out, int32_t position);
void ItemListRemoveN(ItemList list, void* out, int32_t position, int32_t n);
void ItemListGet(ItemList list, void* out, int32_t position);
void ItemListGetN(ItemList list, void* out, int32_t position, int32_t n);
void* ItemListItemPtr(ItemList list, int32_t position);
void* ItemListData(ItemList list);
int32_t ItemListItemSize(ItemList list);
int32_t ItemListCount(ItemList list);
int32_t ItemListFind(ItemList list, const void* key, int32_t start, CompareFn compare);
void ItemListRemoveDuplicates(ItemList list, CompareFn compare);
int32_t ItemListApply(ItemList list, int32_t forward, ApplyFn fn, void* userData);

// ---- Comparisons.
int32_t CompareShorts(const void* a, const void* b);
int32_t CompareInts(const void* a, const void* b);
int32_t CompareFloats(const void* a, const void* b);
int32_t CompareDoubles(const void* a, const void* b);
int32_t CompareStrings(const void* a, const void* b);       // items are const char*
int32_t CompareStringsNoCase(const void* a, const void* b); // ASCII letters without case
int32_t CompareItemBytes(const void* a, const void* b, int32_t size);

// ---- Arrays of fixed-size items.
int32_t ArrayBinarySearch(const void* base, int32_t count, int32_t itemSize, const void* key, CompareFn compare);
void ArrayInsertionSort(void* base, int32_t count, int32_t itemSize, CompareFn compare);
void ArrayHeapSort(void* base, int32_t count, int32_t itemSize, CompareFn compare);
void ArrayQuickSort(void* base, int32_t count, int32_t itemSize, CompareFn compare);

using SwapFn = void (*)(void* a, void* b, int32_t size);
void SwapItemBytes(void* a, void* b, int32_t size);
void SwapDwords(void* a, void* b, int32_t size);
void SwapWords(void* a, void* b, int32_t size);
void SwapBytes(void* a, void* b, int32_t size);
// The exchange routine that the quick sort uses for items of this size.
SwapFn QuickSortSwapFor(int32_t itemSize);

// ---- Sorting and searching of item lists.
int32_t ItemListBinarySearch(ItemList list, const void* key, CompareFn compare);
int32_t ItemListIsSorted(ItemList list, CompareFn compare);
void ItemListQuickSort(ItemList list, CompareFn compare);
void ItemListHeapSort(ItemList list, CompareFn compare);
void ItemListInsertionSort(ItemList list, CompareFn compare);
int32_t ItemListInsertSorted(ItemList list, const void* item, CompareFn compare);

// ---- Machine-level routines.
double TruncateToInteger(double value); // rounds toward zero on the FPU
uint16_t GetFpuControlWord();
void SetFpuControlWord(uint16_t word);
void MoveBytes(const void* source, void* destination, uint32_t count);
void ZeroFill(void* destination, uint32_t count);

} // namespace toolbox
