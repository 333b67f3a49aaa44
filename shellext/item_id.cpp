/*
 * Builds, measures, copies and parses the item IDs that stand for library entries, and keeps sets
 * of them. An ID is a single block that starts with its length and is followed by a zero length
 * ending the list. ItemIdSet owns the lists added to it, and a failed addition empties the whole
 * set, so it is never left partly filled. Ensure has to come before Add, since it creates the
 * array.
 */
#include "item_id.h"

#include <cstring>

namespace zwshell {
namespace {

void* ShellAlloc(size_t size)
{
    IMalloc* malloc = nullptr;
    if (FAILED(SHGetMalloc(&malloc)) || !malloc)
        return nullptr;
    void* p = malloc->Alloc(size);
    malloc->Release();
    return p;
}

} // namespace

LPITEMIDLIST MakeItemId(const wchar_t* name, uint32_t size, uint16_t date, uint16_t time, uint32_t flags)
{
    size_t n = wcslen(name);
    if (n > kMaxItemName)
        n = kMaxItemName;
    // A two-unit name gives a length of 24 and a block of 26 bytes; the last two stay zero and end
    // the list.
    uint16_t cb = static_cast<uint16_t>(20 + 2 * n);
    auto p = static_cast<uint8_t*>(ShellAlloc(cb + 2u));
    if (!p)
        return nullptr;
    std::memset(p, 0, cb + 2u);
    // Only the low 16 bits of the flags are kept: 0x12345 is stored as 0x2345.
    uint32_t low = flags & 0xFFFF;
    std::memcpy(p, &cb, 2);
    std::memcpy(p + 4, &size, 4);
    std::memcpy(p + 8, &date, 2);
    std::memcpy(p + 10, &time, 2);
    std::memcpy(p + 12, &low, 4);
    std::memcpy(p + kItemNameOffset, name, 2 * n);
    return reinterpret_cast<LPITEMIDLIST>(p);
}

UINT IdListSize(LPCITEMIDLIST list)
{
    if (!list)
        return 0;
    UINT size = 0;
    auto p = reinterpret_cast<const uint8_t*>(list);
    for (uint16_t cb; (cb = ItemIdCb(p + size)) != 0;)
        size += cb;
    // The terminator is counted, so one item of 24 bytes measures 26 and a clone stays terminated.
    return size + 2;
}

LPITEMIDLIST IdListClone(LPCITEMIDLIST list)
{
    UINT size = IdListSize(list);
    if (!size)
        return nullptr;
    void* p = ShellAlloc(size);
    if (p)
        std::memcpy(p, list, size);
    return static_cast<LPITEMIDLIST>(p);
}

void IdListFree(LPITEMIDLIST list)
{
    if (list)
        CoTaskMemFree(list);
}

bool ReadItemId(LPCITEMIDLIST list, ItemFields& out)
{
    if (!list)
        return false;
    auto bytes = reinterpret_cast<const uint8_t*>(list);
    ItemIdBytes item;
    if (!ParseItemIdBytes(bytes, ItemIdCb(bytes), item))
        return false;
    static_assert(sizeof(wchar_t) == 2);
    // The name is not copied: it points into the list and is valid only as long as that is.
    out = {item.size, item.date, item.time, item.flags, reinterpret_cast<const wchar_t*>(bytes + kItemNameOffset)};
    return true;
}

bool ItemIdSet::Ensure()
{
    if (Pending()) {
        array_ = PtrArrayCreate(growth_);
        // Zeroed so that a failed creation is not tried again until Renew sets a growth.
        growth_ = 0;
    }
    return Ready();
}

bool ItemIdSet::Add(LPITEMIDLIST list)
{
    if (!list)
        return false;
    // The set takes the list over even on failure, so callers must not free it after Add.
    if (!array_ || PtrArrayInsert(array_, kAppend, list) < 0) {
        IdListFree(list);
        Clear();
        return false;
    }
    return true;
}

bool ItemIdSet::AddNew(const wchar_t* name, uint32_t size, uint16_t date, uint16_t time, uint32_t flags)
{
    LPITEMIDLIST list = MakeItemId(name, size, date, time, flags);
    if (!list) {
        Clear();
        return false;
    }
    return Add(list);
}

bool ItemIdSet::AddCopies(const LPCITEMIDLIST* lists, UINT count)
{
    for (UINT i = 0; i < count; ++i) {
        ItemFields fields;
        if (!ReadItemId(lists[i], fields)) // a malformed item makes the set fail
            return Clear(), false;
        LPITEMIDLIST copy = IdListClone(lists[i]);
        if (!copy || !Add(copy)) {
            // A failed Add has already cleared the set; a failed clone has not.
            if (!Failed())
                Clear();
            return false;
        }
    }
    return true;
}

int32_t ItemIdSet::Find(const wchar_t* name) const
{
    // Searches from the end and ignores case, so the last of several equal names is found.
    for (int32_t i = Count() - 1; i >= 0; --i) {
        ItemFields fields;
        if (ReadItemId(Get(i), fields) && lstrcmpiW(fields.name, name) == 0)
            return i;
    }
    return -1;
}

void ItemIdSet::Clear()
{
    if (array_) {
        for (int32_t i = 0; i < array_->count; ++i)
            IdListFree(static_cast<LPITEMIDLIST>(array_->items[i]));
        PtrArrayDestroy(array_);
        array_ = nullptr;
    }
    growth_ = 0;
}

void ItemIdSet::Renew(int32_t growth)
{
    Clear();
    growth_ = growth;
}

} // namespace zwshell
