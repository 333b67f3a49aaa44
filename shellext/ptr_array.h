// PtrArray: a growable array of untyped pointers with insertion anywhere,
// indexed reading and a stable merge sort. It never owns what it holds.
#pragma once

#include <windows.h>

#include <cstdint>

namespace zwshell {

struct PtrArray {
    int32_t count;
    void** items;
    HANDLE heap;
    int32_t capacity;
    int32_t growth;
};

using PtrCompare = int32_t (*)(void* a, void* b, void* context);

constexpr int32_t kAppend = 32767;

PtrArray* PtrArrayCreate(int32_t growth);
BOOL PtrArrayDestroy(PtrArray* array);
void* PtrArrayGet(const PtrArray* array, int32_t index);
BOOL PtrArrayReserve(PtrArray* array, int32_t n);
int32_t PtrArrayInsert(PtrArray* array, int32_t position, void* pointer);
BOOL PtrArraySort(PtrArray* array, PtrCompare compare, void* context);

} // namespace zwshell
