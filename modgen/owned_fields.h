// Records whose fields are partly plain values and partly blocks that the
// record owns, described as tables of their fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

template <typename Record, std::size_t OwnedCount, std::size_t ValueCount>
struct RecordFields {
    void* Record::*owned[OwnedCount]; // in the order in which they are freed
    std::intptr_t Record::*values[ValueCount];
};

// Frees every owned block that is not null, with the single-object delete.
template <typename Record, std::size_t O, std::size_t V>
void FreeOwned(Record& record, const RecordFields<Record, O, V>& fields)
{
    for (void* Record::*field : fields.owned) {
        if (record.*field)
            ::operator delete(record.*field);
    }
}

// Frees the target's blocks, then gives it every value of the source; the
// owned blocks move, so that the source no longer refers to them.
template <typename Record, std::size_t O, std::size_t V>
void TakeOver(Record& target, Record& source, const RecordFields<Record, O, V>& fields)
{
    if (&target == &source)
        return;
    FreeOwned(target, fields);
    for (std::intptr_t Record::*field : fields.values)
        target.*field = source.*field;
    for (void* Record::*field : fields.owned) {
        target.*field = source.*field;
        source.*field = nullptr;
    }
}
