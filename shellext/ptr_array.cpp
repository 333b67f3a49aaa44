/*
 * Keeps untyped pointers in a block taken from a private heap, whose handle PtrArrayCreate stores
 * in each array for the later calls. PtrArrayInsert reserves room before it shifts the tail, so a
 * failed allocation leaves the items and the count as they were. PtrArraySort lends SortRun a
 * scratch buffer of about half the count, and SortRun merges sorted halves back into the array
 * with it. Nothing here locks an array, so callers must serialise changes to one.
 */
#include "ptr_array.h"

#include <cstring>

namespace zwshell {
namespace {

// One private heap per process, made on first use and never destroyed.
HANDLE ModuleHeap()
{
    static HANDLE volatile heap = nullptr;
    if (!heap) {
        // Two threads may both get here; the exchange keeps the first heap and the loser destroys
        // its own.
        HANDLE made = HeapCreate(0, 1, 0);
        if (made && InterlockedCompareExchangePointer(const_cast<PVOID*>(reinterpret_cast<PVOID volatile*>(&heap)),
                                                      made, nullptr) != nullptr)
            HeapDestroy(made);
    }
    return heap;
}

void SortRun(void** items, int32_t lo, int32_t n, void** buffer, PtrCompare compare, void* context)
{
    if (n < 2)
        return;
    if (n == 2) {
        if (compare(items[lo], items[lo + 1], context) > 0) {
            void* t = items[lo];
            items[lo] = items[lo + 1];
            items[lo + 1] = t;
        }
        return;
    }
    int32_t h = n / 2;
    SortRun(items, lo, h, buffer, compare, context);
    SortRun(items, lo + h, n - h, buffer, compare, context);
    // Only the left half is moved out. Its vacated slots take the merged items, so k never
    // overtakes the unread right half at j.
    std::memcpy(buffer, items + lo, sizeof(void*) * h);
    int32_t i = 0, j = lo + h, k = lo;
    for (;;) {
        // On a tie the left item goes first, which makes the sort stable.
        if (compare(buffer[i], items[j], context) > 0) {
            items[k++] = items[j++];
            if (j == lo + n) {
                std::memcpy(items + k, buffer + i, sizeof(void*) * (h - i));
                return;
            }
        } else {
            items[k++] = buffer[i++];
            // What is left of the right half already stands in its final place.
            if (i == h)
                return;
        }
    }
}

} // namespace

PtrArray* PtrArrayCreate(int32_t growth)
{
    HANDLE heap = ModuleHeap();
    if (!heap)
        return nullptr;
    auto array = static_cast<PtrArray*>(HeapAlloc(heap, HEAP_ZERO_MEMORY, sizeof(PtrArray)));
    if (!array)
        return nullptr;
    array->heap = heap;
    array->growth = growth < 8 ? 8 : growth;
    return array;
}

BOOL PtrArrayDestroy(PtrArray* array)
{
    if (!array)
        return TRUE;
    // If the block cannot be freed, the header is kept and still refers to it.
    if (array->items && !HeapFree(array->heap, 0, array->items))
        return FALSE;
    return HeapFree(array->heap, 0, array);
}

void* PtrArrayGet(const PtrArray* array, int32_t index)
{
    if (!array || index < 0 || index >= array->count)
        return nullptr;
    return array->items[index];
}

BOOL PtrArrayReserve(PtrArray* array, int32_t n)
{
    if (array->capacity >= n)
        return TRUE;
    // Rounds up to a multiple of growth: n = 9 with growth 8 gives (9 + 7) / 8 * 8 = 16.
    int32_t capacity = (n + array->growth - 1) / array->growth * array->growth;
    size_t bytes = sizeof(void*) * static_cast<size_t>(capacity);
    void* block = array->items ? HeapReAlloc(array->heap, HEAP_ZERO_MEMORY, array->items, bytes)
                               : HeapAlloc(array->heap, HEAP_ZERO_MEMORY, bytes);
    if (!block)
        return FALSE;
    array->items = static_cast<void**>(block);
    array->capacity = capacity;
    return TRUE;
}

int32_t PtrArrayInsert(PtrArray* array, int32_t position, void* pointer)
{
    if (position < 0)
        return -1;
    // A position past the end becomes the count, so the pointer is appended.
    if (position > array->count)
        position = array->count;
    if (!PtrArrayReserve(array, array->count + 1))
        return -1;
    std::memmove(array->items + position + 1, array->items + position,
                 sizeof(void*) * static_cast<size_t>(array->count - position));
    array->items[position] = pointer;
    ++array->count;
    return position;
}

BOOL PtrArraySort(PtrArray* array, PtrCompare compare, void* context)
{
    if (array->count == 0)
        return TRUE;
    auto buffer = static_cast<void**>(LocalAlloc(LPTR, sizeof(void*) * static_cast<size_t>(array->count / 2 + 1)));
    if (!buffer)
        return FALSE;
    SortRun(array->items, 0, array->count, buffer, compare, context);
    LocalFree(buffer);
    return TRUE;
}

} // namespace zwshell
