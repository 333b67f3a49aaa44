/*
 * Resolves a library entry's icon to one index that is valid in a large and a small image list.
 * The folder supplies an icon handler, whose location becomes a text key in a list box; the item
 * data beside the key holds the image index. On a miss both icons are extracted, added to both
 * lists and recorded under the key. Init has to run before lookups, because it sets the list box
 * and the lists and adds the image that index 0 falls back to.
 */
#include "icon_cache.h"

#include "item_id.h"
#include "library_folder.h"
#include "module.h"

namespace zwshell {
namespace {

constexpr int kLocationUnits = 260;
constexpr int kListStart = 8, kListGrowth = 8;

void DestroyIcons(HICON large, HICON small)
{
    if (large)
        DestroyIcon(large);
    if (small)
        DestroyIcon(small);
}

// An entry's own location: the library's path, a backslash and its name.
bool EntryLocation(LibraryFolder* folder, LPCITEMIDLIST item, wchar_t* out)
{
    ItemFields fields;
    wchar_t library[MAX_PATH];
    if (!ReadItemId(item, fields) || !folder->LibraryPath(library))
        return false;
    out[0] = L'\0';
    wsprintfW(out, L"%.259s\\%.259s", library, fields.name);
    return true;
}

} // namespace

void IconKey(wchar_t* key, const wchar_t* location, int index, UINT flags)
{
    key[0] = L'\0';
    // At most 283 units with the terminator: 262 for the quoted location and its space, 12 for a
    // signed index and its space, 8 hex digits and the null. For example, index -3 with flags 0x10
    // ends in -3 00000010.
    wsprintfW(key, L"\"%.259s\" %d %08x", location, index, flags);
}

bool IconCache::Init(HWND keyList, UINT defaultIcon)
{
    DestroyLists();
    keyList_ = keyList;
    // The stored indices refer to the lists just destroyed, so the keys have to go with them.
    if (keyList_)
        SendMessageW(keyList_, LB_RESETCONTENT, 0, 0);
    const UINT flags = ILC_COLOR32 | ILC_MASK;
    large_ = ImageList_Create(GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON), flags, kListStart, kListGrowth);
    small_ = ImageList_Create(GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), flags, kListStart,
                              kListGrowth);
    HICON icon = LoadIconW(ModuleInstance(), MAKEINTRESOURCEW(defaultIcon)); // shared: not destroyed
    if (!large_ || !small_ || !icon)
        return false;
    ImageList_ReplaceIcon(large_, -1, icon);
    return ImageList_ReplaceIcon(small_, -1, icon) >= 0;
}

int IconCache::Find(const wchar_t* location, int index, UINT flags) const
{
    wchar_t key[kIconKeyUnits];
    IconKey(key, location, index, flags);
    // Starting at -1 searches the whole box. The comparison ignores case, so two spellings of one
    // path share an image.
    LRESULT found = SendMessageW(keyList_, LB_FINDSTRINGEXACT, WPARAM(-1), reinterpret_cast<LPARAM>(key));
    if (found == LB_ERR)
        return -1;
    return static_cast<int>(SendMessageW(keyList_, LB_GETITEMDATA, WPARAM(found), 0));
}

int IconCache::Add(HICON large, HICON small, const wchar_t* location, int index, UINT flags)
{
    if (!large || !small) {
        DestroyIcons(large, small);
        return -1;
    }
    wchar_t key[kIconKeyUnits];
    IconKey(key, location, index, flags);
    // The key goes in first because its position is needed for the item data; both LB_ERR and
    // LB_ERRSPACE are negative.
    LRESULT position = SendMessageW(keyList_, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(key));
    if (position < 0) {
        DestroyIcons(large, small);
        return -1;
    }
    int inLarge = large_ ? ImageList_ReplaceIcon(large_, -1, large) : -1;
    int inSmall = small_ ? ImageList_ReplaceIcon(small_, -1, small) : -1;
    DestroyIcons(large, small); // the lists hold copies
    // One index has to serve both lists. If the large list gave 5 and the small one 4, both images
    // and the key are taken out again; each was the last in its list, so no other index shifts.
    if (inLarge >= 0 && inLarge == inSmall) {
        SendMessageW(keyList_, LB_SETITEMDATA, WPARAM(position), inLarge);
        return inLarge;
    }
    if (inSmall >= 0)
        ImageList_Remove(small_, inSmall);
    if (inLarge >= 0)
        ImageList_Remove(large_, inLarge);
    SendMessageW(keyList_, LB_DELETESTRING, WPARAM(position), 0);
    return -1;
}

int IconCache::Replace(int image, HICON large, HICON small)
{
    bool replaced = large && small && ImageList_ReplaceIcon(large_, image, large) == image &&
                    ImageList_ReplaceIcon(small_, image, small) == image;
    DestroyIcons(large, small);
    return replaced ? image : -1;
}

int IconCache::IconIndex(LibraryFolder* folder, LPCITEMIDLIST item)
{
    IExtractIconW* handler = nullptr;
    if (FAILED(folder->GetUIObjectOf(nullptr, 1, &item, IID_IExtractIconW, nullptr,
                                     reinterpret_cast<void**>(&handler))) ||
        !handler)
        return 0;
    wchar_t location[kLocationUnits] = L"";
    int index = 0;
    UINT flags = 0;
    int result = 0;
    if (SUCCEEDED(handler->GetIconLocation(GIL_FORSHELL, location, kLocationUnits, &index, &flags))) {
        // The handler may fill the buffer to its last unit without a terminator.
        location[kLocationUnits - 1] = L'\0';
        // A location that asks not to be cached is keyed by the entry, whose
        // one image is replaced in place: the lists do not grow with refreshes.
        wchar_t key[kLocationUnits] = L"";
        // FileIconHandler sets this flag and writes no location, so its entries could not be told
        // apart by location.
        bool ownKey = (flags & GIL_DONTCACHE) != 0;
        bool keyed = ownKey ? EntryLocation(folder, item, key) : (lstrcpynW(key, location, kLocationUnits), true);
        int cached = keyed ? Find(key, index, flags) : -1;
        // An own-key entry is extracted on every call: the first time Add gives it, say, image 7,
        // and later calls redraw image 7 through Replace.
        if (keyed && (cached < 0 || ownKey)) {
            HICON large = nullptr, small = nullptr;
            // The low word is the large size, the high word the small one.
            UINT size = MAKELONG(GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CXSMICON));
            if (handler->Extract(location, UINT(index), &large, &small, size) == S_OK)
                cached = cached >= 0 ? Replace(cached, large, small) : Add(large, small, key, index, flags);
            else
                DestroyIcons(large, small), cached = -1; // S_FALSE: the view cannot extract it itself
        }
        result = cached;
    }
    handler->Release();
    return result < 0 ? 0 : result;
}

void IconCache::DestroyLists()
{
    if (small_)
        ImageList_Destroy(small_);
    if (large_)
        ImageList_Destroy(large_);
    // Cleared so that a second call, or the one at the start of Init, destroys nothing twice.
    small_ = large_ = nullptr;
}

} // namespace zwshell
