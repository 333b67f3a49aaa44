/*
 * Enumerates a library folder's entries, handing out copies of the items that the flags let
 * through. The items belong to the folder, which is asked to fill its set at each Next and is kept
 * referenced meanwhile; the enumerator itself holds only a position in that set.
 */
#include "item_enum.h"

#include "item_id.h"
#include "library_folder.h"

namespace zwshell {

LibraryItemEnum::LibraryItemEnum(LibraryFolder* folder, SHCONTF flags) : folder_(folder), flags_(flags)
{
    static_cast<IShellFolder*>(folder_)->AddRef();
}

LibraryItemEnum::~LibraryItemEnum() { static_cast<IShellFolder*>(folder_)->Release(); }

STDMETHODIMP LibraryItemEnum::QueryInterface(REFIID iid, void** out)
{
    auto self = static_cast<IEnumIDList*>(this);
    return AnswerInterface(iid, out, {{IID_IUnknown, self}, {IID_IEnumIDList, self}});
}

ZW_COM_REFCOUNT(LibraryItemEnum)

bool LibraryItemEnum::Passes(LPCITEMIDLIST item)
{
    ItemFields fields;
    if (!ReadItemId(item, fields))
        return false;
    constexpr SHCONTF kBoth = SHCONTF_FOLDERS | SHCONTF_NONFOLDERS;
    // With both kinds wanted the folder bit cannot exclude anything, so the attributes are not
    // asked for.
    if ((flags_ & kBoth) != kBoth) {
        SFGAOF attributes = SFGAO_FOLDER;
        if (FAILED(folder_->GetAttributesOf(1, &item, &attributes)))
            return false;
        bool isFolder = (attributes & SFGAO_FOLDER) != 0;
        if (isFolder ? !(flags_ & SHCONTF_FOLDERS) : !(flags_ & SHCONTF_NONFOLDERS))
            return false;
    }
    return (flags_ & SHCONTF_INCLUDEHIDDEN) || !(fields.flags & kFlagsHidden);
}

STDMETHODIMP LibraryItemEnum::Next(ULONG count, LPITEMIDLIST* out, ULONG* fetched)
{
    // Only a request for a single item may leave out fetched.
    if (!out || (count > 1 && !fetched))
        return out ? E_INVALIDARG : E_POINTER;
    for (ULONG i = 0; i < count; ++i)
        out[i] = nullptr;
    if (fetched)
        *fetched = 0;
    HRESULT hr = folder_->FillItemIds();
    if (FAILED(hr))
        return hr;
    const ItemIdSet& items = folder_->Items();
    ULONG got = 0;
    while (got < count && cursor_ < items.Count()) {
        LPITEMIDLIST item = items.Get(cursor_++);
        if (!Passes(item))
            continue;
        LPITEMIDLIST copy = IdListClone(item);
        if (!copy) {
            // Steps back so that the next call tries this item again; copies already made are
            // still delivered, with S_FALSE.
            --cursor_;
            if (got == 0)
                return E_OUTOFMEMORY;
            break;
        }
        out[got++] = copy;
    }
    if (fetched)
        *fetched = got;
    // Asking for 5 with 3 left gives S_FALSE and a fetched count of 3.
    return got == count ? S_OK : S_FALSE;
}

STDMETHODIMP LibraryItemEnum::Reset()
{
    cursor_ = 0;
    return S_OK;
}

} // namespace zwshell
