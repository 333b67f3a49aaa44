// The lists of records that the storage exports hand to the engine (store
// types, object types, property types): int32 n, then n packed records
// whose string handles (and, for property types, an array of strings)
// belong to the list. One layout per kind, and one way to build and to free
// them all.
#pragma once

#include "Refnums.h"

#include <cstdint>

namespace zwstorage {

struct RecordLayout {
    int32_t size;          // bytes of one record
    int32_t strings[4];    // offsets of the string handles
    int32_t stringCount;
    int32_t stringArray;   // offset of an array of string handles, or -1
};

inline constexpr RecordLayout kStoreTypeRecord = {18, {0, 4, 8, 12}, 4, -1};
inline constexpr RecordLayout kObjectTypeRecord = {9, {0, 4}, 2, -1};
inline constexpr RecordLayout kPropertyTypeRecord = {24, {0, 4, 8}, 3, 20};

// Frees every record's handles (NULL ones skipped; a failure does not stop
// the others), then the list; 0 when the list is not live. The first
// non-zero result is returned.
int32_t FreeRecordList(HostHandle list, const RecordLayout& layout);

// A list being built: made cleared for n records with count 0, freed with
// everything in it unless it was handed out. Making it ends the work with
// the failure code (-2500 unless given) when it cannot be made.
class RecordList {
public:
    RecordList(const RecordLayout& layout, int32_t n, int32_t failure = kErrGeneric);
    ~RecordList();
    RecordList(const RecordList&) = delete;
    RecordList& operator=(const RecordList&) = delete;

    // Opens the next record (raises the count); its index.
    int32_t add();
    void setHandle(int32_t record, int32_t offset, void* handle);
    void setInt32(int32_t record, int32_t offset, int32_t value);
    void setByte(int32_t record, int32_t offset, uint8_t value);
    // Hands the list over to the caller.
    HostHandle release();

private:
    uint8_t* at(int32_t record, int32_t offset) const;
    const RecordLayout& layout_;
    HostHandle list_;
};

} // namespace zwstorage
