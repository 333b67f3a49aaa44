// Item identifiers of library entries, their validation, and the lazily
// made sets of them that folders and context menus keep.
#pragma once

#include <windows.h>
#include <shlobj.h>

#include <cstdint>

#include "item_id_bytes.h"
#include "ptr_array.h"

namespace zwshell {

// The fields of one item identifier.
struct ItemFields {
    uint32_t size;
    uint16_t date;
    uint16_t time;
    uint32_t flags;
    const wchar_t* name; // inside the item, terminated
};

constexpr uint32_t kFlagTopLevel = 0x10;
constexpr uint32_t kFlagsHidden = 0x02 | 0x04;

LPITEMIDLIST MakeItemId(const wchar_t* name, uint32_t size, uint16_t date, uint16_t time, uint32_t flags);
UINT IdListSize(LPCITEMIDLIST list);
LPITEMIDLIST IdListClone(LPCITEMIDLIST list);
void IdListFree(LPITEMIDLIST list);

// Checks an item that came from outside (size, name terminator) and reads it.
bool ReadItemId(LPCITEMIDLIST list, ItemFields& out);

class ItemIdSet {
public:
    explicit ItemIdSet(int32_t growth) : growth_(growth) {}
    ~ItemIdSet() { Clear(); }
    ItemIdSet(const ItemIdSet&) = delete;
    ItemIdSet& operator=(const ItemIdSet&) = delete;

    bool Pending() const { return growth_ != 0; }
    bool Ready() const { return array_ != nullptr; }
    bool Failed() const { return !array_ && growth_ == 0; }

    bool Ensure();
    bool Add(LPITEMIDLIST list);
    bool AddNew(const wchar_t* name, uint32_t size, uint16_t date, uint16_t time, uint32_t flags);
    bool AddCopies(const LPCITEMIDLIST* lists, UINT count);
    int32_t Find(const wchar_t* name) const;
    void Clear();
    // Makes the set pending again, so that it is filled anew.
    void Renew(int32_t growth);

    int32_t Count() const { return array_ ? array_->count : 0; }
    LPITEMIDLIST Get(int32_t index) const { return static_cast<LPITEMIDLIST>(PtrArrayGet(array_, index)); }

private:
    int32_t growth_;
    PtrArray* array_ = nullptr;
};

} // namespace zwshell
