/*
 * Builds and frees lists of packed records, with a RecordLayout telling where each record keeps
 * its handles. A RecordList allocates the block with count 0, add() opens a record, the setters
 * fill it and release() passes the list on; otherwise the destructor frees it through
 * FreeRecordList. The count decides which records are freed, so it must cover exactly the opened
 * ones.
 */
#include "RecordLists.h"

#include "ExportFrame.h"

#include <cstring>

namespace zwstorage {

namespace {

int32_t& Count(HostHandle list)
{
    return *static_cast<int32_t*>(*list);
}

uint8_t* Record(HostHandle list, const RecordLayout& layout, int32_t record, int32_t offset)
{
    // Record 2, offset 4 of an object-type list lies at 4 + 9 * 2 + 4 = 26.
    return static_cast<uint8_t*>(*list) + 4 + layout.size * record + offset;
}

HostHandle HandleAt(HostHandle list, const RecordLayout& layout, int32_t record, int32_t offset)
{
    HostHandle h;
    // Copied bytewise, since packed records of 9 or 18 bytes can put a handle at an unaligned
    // address.
    std::memcpy(&h, Record(list, layout, record, offset), sizeof h);
    return h;
}

} // namespace

int32_t FreeRecordList(HostHandle list, const RecordLayout& layout)
{
    if (!IsLive(list))
        return 0;
    int32_t first = 0;
    auto keep = [&first](int32_t r) {
        if (first == 0)
            first = r;
    };
    for (int32_t i = 0; i < Count(list); ++i) {
        for (int32_t k = 0; k < layout.stringCount; ++k) {
            if (HostHandle s = HandleAt(list, layout, i, layout.strings[k]))
                keep(DSDisposeHandle(s));
        }
        if (layout.stringArray >= 0) {
            auto array = reinterpret_cast<HandleArray>(HandleAt(list, layout, i, layout.stringArray));
            if (array)
                keep(DisposeHandleArray(&array));
        }
    }
    keep(DSDisposeHandle(list));
    return first;
}

RecordList::RecordList(const RecordLayout& layout, int32_t n, int32_t failure)
    : layout_(layout), list_(NewCountedBlock(n, layout.size, failure))
{
}

RecordList::~RecordList()
{
    FreeRecordList(list_, layout_);
}

int32_t RecordList::add()
{
    // The old count is the new record's index; callers open at most the n records the list was
    // made for.
    return Count(list_)++;
}

uint8_t* RecordList::at(int32_t record, int32_t offset) const
{
    return Record(list_, layout_, record, offset);
}

void RecordList::setHandle(int32_t record, int32_t offset, void* handle)
{
    std::memcpy(at(record, offset), &handle, sizeof handle);
}

void RecordList::setInt32(int32_t record, int32_t offset, int32_t value)
{
    std::memcpy(at(record, offset), &value, sizeof value);
}

void RecordList::setByte(int32_t record, int32_t offset, uint8_t value)
{
    *at(record, offset) = value;
}

HostHandle RecordList::release()
{
    HostHandle list = list_;
    list_ = nullptr;
    return list;
}

} // namespace zwstorage
