// The view's icons: a large and a small image list that the list view shows,
// indexed by the keys of a hidden, sorted list box. Image 0 is the default
// icon; every entry's icon has the same index in both lists.
#pragma once

#include <windows.h>
#include <commctrl.h>
#include <shlobj.h>

namespace zwshell {

class LibraryFolder;

constexpr int kIconKeyUnits = 312;

class IconCache {
public:
    IconCache() = default;
    IconCache(const IconCache&) = delete;
    IconCache& operator=(const IconCache&) = delete;

    // Makes both lists with the default icon; lists made before are destroyed.
    bool Init(HWND keyList, UINT defaultIcon);
    int Find(const wchar_t* location, int index, UINT flags) const;
    // Takes both icons; the new image's index, or -1 (both icons destroyed).
    int Add(HICON large, HICON small, const wchar_t* location, int index, UINT flags);
    // The image index of an entry of the folder; 0 whenever anything fails.
    int IconIndex(LibraryFolder* folder, LPCITEMIDLIST item);
    // The small list first, then the large one.
    void DestroyLists();

    HIMAGELIST Large() const { return large_; }
    HIMAGELIST Small() const { return small_; }

private:
    int Replace(int image, HICON large, HICON small);
    HWND keyList_ = nullptr;
    HIMAGELIST large_ = nullptr;
    HIMAGELIST small_ = nullptr;
};

// The key of an icon location in key (kIconKeyUnits units).
void IconKey(wchar_t* key, const wchar_t* location, int index, UINT flags);

} // namespace zwshell
