/*
 * Presents one archive to the shell as a folder. Initialize keeps the id list that LibraryPath
 * turns into the archive's file path, and attributes, icons and enumeration start from that path.
 * FillItemIds reads the entries into items_, where they stay until RenewItems makes the set
 * pending again. Comparison takes its direction from the folder's public descending flags, so
 * changing a flag affects later comparisons.
 */
#include "library_folder.h"

#include "archive_walk.h"
#include "column_details.h"
#include "context_menu.h"
#include "icon_handler.h"
#include "item_data_object.h"
#include "item_enum.h"
#include "library_view.h"

#include <shellapi.h>

namespace zwshell {
namespace {

constexpr SFGAOF kReadOnlyAttributes = SFGAO_READONLY;
constexpr SFGAOF kWritableAttributes =
    SFGAO_CANCOPY | SFGAO_CANMOVE | SFGAO_CANRENAME | SFGAO_CANDELETE | SFGAO_DROPTARGET;

int Sign(int v) { return (v > 0) - (v < 0); }

int CompareTimes(const ItemFields& a, const ItemFields& b)
{
    // Zeroed first, so that a DOS date that cannot be converted still gives a defined value to
    // compare.
    FILETIME fa = {}, fb = {};
    DosDateTimeToFileTime(a.date, a.time, &fa);
    DosDateTimeToFileTime(b.date, b.time, &fb);
    return CompareFileTime(&fa, &fb);
}

} // namespace

std::wstring ItemTypeName(const wchar_t* name)
{
    SHFILEINFOW info = {};
    // SHGFI_USEFILEATTRIBUTES makes the shell judge by the name alone; an entry inside the archive
    // is no file on disk that it could open.
    if (!SHGetFileInfoW(name, FILE_ATTRIBUTE_NORMAL, &info, sizeof info, SHGFI_TYPENAME | SHGFI_USEFILEATTRIBUTES))
        return {};
    return info.szTypeName;
}

LibraryFolder::~LibraryFolder()
{
    IdListFree(folderIdList_);
    items_.Clear();
}

STDMETHODIMP LibraryFolder::QueryInterface(REFIID iid, void** out)
{
    // Both bases derive from IUnknown, so one of them must answer for it each time: COM compares
    // IUnknown pointers to tell whether two interfaces belong to the same object.
    auto folder = static_cast<IShellFolder*>(this);
    auto persist = static_cast<IPersistFolder2*>(this);
    return AnswerInterface(iid, out, {{IID_IUnknown, folder}, {IID_IShellFolder, folder},
                                      {IID_IPersistFolder, persist}, {IID_IPersistFolder2, persist}});
}

ZW_COM_REFCOUNT(LibraryFolder)

STDMETHODIMP LibraryFolder::GetClassID(CLSID* classId)
{
    if (!classId)
        return E_POINTER;
    *classId = kLibraryClassId;
    return S_OK;
}

STDMETHODIMP LibraryFolder::Initialize(LPCITEMIDLIST idList)
{
    IdListFree(folderIdList_);
    // When the clone fails the folder is uninitialised again: GetCurFolder then returns S_FALSE
    // and LibraryPath false.
    folderIdList_ = IdListClone(idList);
    return folderIdList_ ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP LibraryFolder::GetCurFolder(LPITEMIDLIST* out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (!folderIdList_)
        return S_FALSE; // not initialised yet
    *out = IdListClone(folderIdList_);
    return *out ? S_OK : E_OUTOFMEMORY;
}

STDMETHODIMP LibraryFolder::ParseDisplayName(HWND, IBindCtx*, LPWSTR, ULONG*, LPITEMIDLIST*, ULONG*) { return E_NOTIMPL; }
STDMETHODIMP LibraryFolder::BindToObject(LPCITEMIDLIST, IBindCtx*, REFIID, void**) { return E_NOTIMPL; }
STDMETHODIMP LibraryFolder::BindToStorage(LPCITEMIDLIST, IBindCtx*, REFIID, void**) { return E_NOTIMPL; }
STDMETHODIMP LibraryFolder::SetNameOf(HWND, LPCITEMIDLIST, LPCWSTR, SHGDNF, LPITEMIDLIST*) { return E_NOTIMPL; }

STDMETHODIMP LibraryFolder::EnumObjects(HWND, SHCONTF flags, IEnumIDList** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    return HandOut(new (std::nothrow) LibraryItemEnum(this, flags), IID_IEnumIDList, reinterpret_cast<void**>(out));
}

STDMETHODIMP LibraryFolder::CompareIDs(LPARAM key, LPCITEMIDLIST a, LPCITEMIDLIST b)
{
    ItemFields fa, fb;
    if (!ReadItemId(a, fa) || !ReadItemId(b, fb))
        return E_INVALIDARG;
    int result = 0;
    // Stays -1 for a column without a direction flag; such a column is compared by name,
    // ascending.
    int descendingIndex = -1;
    switch (key & 0xFFFF) {
    case 1:
        result = fa.size < fb.size ? -1 : fa.size > fb.size;
        descendingIndex = 1;
        break;
    case 2:
        result = lstrcmpW(ItemTypeName(fa.name).c_str(), ItemTypeName(fb.name).c_str());
        descendingIndex = 2;
        break;
    case 3:
        result = CompareTimes(fa, fb);
        descendingIndex = 3;
        break;
    case 4:
    case 6:
        // Yields 1 when only a is top level. With descending[4] at its initial 1 this becomes -1
        // below, so top-level entries come first by default.
        result = int((fa.flags & kFlagTopLevel) != 0) - int((fb.flags & kFlagTopLevel) != 0);
        descendingIndex = 4;
        break;
    case 0:
        result = lstrcmpiW(fa.name, fb.name);
        descendingIndex = 0;
        break;
    default:
        result = lstrcmpiW(fa.name, fb.name);
        break;
    }
    // Reduced to -1, 0 or 1 so that the narrowing to short at the end cannot change the sign.
    result = Sign(result);
    if (descendingIndex >= 0 && descending[descendingIndex] == 1)
        result = -result;
    // Ties are settled by name after the reversal, so entries of equal size stay in ascending name
    // order even when the sizes descend.
    if (result == 0)
        result = Sign(lstrcmpiW(fa.name, fb.name));
    // The order travels in the low 16 bits of a success code: -1 becomes 0xFFFF, which the caller
    // reads back as a signed short.
    return MAKE_HRESULT(SEVERITY_SUCCESS, 0, static_cast<USHORT>(static_cast<short>(result)));
}

STDMETHODIMP LibraryFolder::CreateViewObject(HWND, REFIID iid, void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (!IsEqualIID(iid, IID_IShellView))
        return E_NOINTERFACE;
    IColumnDetails* columns = nullptr; // without it the view shows one column
    CreateColumnDetailsProvider(&columns);
    // The view takes its own reference to columns in its constructor, so the one obtained here is
    // released whether or not the view was made.
    HRESULT hr = CreateLibraryView(this, columns, out);
    if (columns)
        columns->Release();
    return hr;
}

// The buffer must hold MAX_PATH units. An id list without a file system path gives false.
bool LibraryFolder::LibraryPath(wchar_t* path) const
{
    path[0] = L'\0';
    return folderIdList_ && SHGetPathFromIDListW(folderIdList_, path) && path[0];
}

STDMETHODIMP LibraryFolder::GetAttributesOf(UINT, LPCITEMIDLIST*, SFGAOF* inOut)
{
    if (!inOut)
        return E_INVALIDARG;
    wchar_t path[MAX_PATH];
    // The ids passed in play no part: every entry shares the attributes of the library file. A
    // missing path or an unreadable file counts as read-only, which also withholds
    // SFGAO_DROPTARGET.
    DWORD attributes = LibraryPath(path) ? GetFileAttributesW(path) : INVALID_FILE_ATTRIBUTES;
    *inOut = attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_READONLY) ? kReadOnlyAttributes
                                                                                             : kWritableAttributes;
    return S_OK;
}

STDMETHODIMP LibraryFolder::GetUIObjectOf(HWND owner, UINT count, LPCITEMIDLIST* idLists, REFIID iid, UINT*,
                                          void** out)
{
    if (!out)
        return E_POINTER;
    *out = nullptr;
    if (IsEqualIID(iid, IID_IExtractIconW)) {
        ItemFields fields;
        if (count != 1 || !idLists || !ReadItemId(idLists[0], fields))
            return E_INVALIDARG;
        wchar_t path[MAX_PATH];
        if (!LibraryPath(path))
            return E_UNEXPECTED;
        std::wstring full = std::wstring(path) + L"\\" + fields.name;
        // The length excludes the terminating unit, so a path of exactly kIconPathUnits units is
        // already too long.
        if (full.size() >= kIconPathUnits)
            return E_FAIL;
        return HandOut(new (std::nothrow) FileIconHandler(full.c_str()), iid, out);
    }
    if (IsEqualIID(iid, IID_IContextMenu)) {
        if (count < 1 || !idLists)
            return E_INVALIDARG;
        return HandOut(new (std::nothrow) ItemContextMenu(owner, this, idLists, count), iid, out);
    }
    if (IsEqualIID(iid, IID_IDataObject)) {
        if (count < 1 || !idLists)
            return E_INVALIDARG;
        return HandOut(new (std::nothrow) ItemDataObject(owner, this, idLists, count), iid, out);
    }
    return E_NOINTERFACE;
}

STDMETHODIMP LibraryFolder::GetDisplayNameOf(LPCITEMIDLIST idList, SHGDNF, STRRET* out)
{
    ItemFields fields;
    if (!out || !ReadItemId(idList, fields))
        return E_INVALIDARG;
    SHFILEINFOW info = {};
    const wchar_t* name = fields.name;
    if (SHGetFileInfoW(fields.name, FILE_ATTRIBUTE_NORMAL, &info, sizeof info,
                       SHGFI_DISPLAYNAME | SHGFI_USEFILEATTRIBUTES) &&
        info.szDisplayName[0])
        name = info.szDisplayName;
    // name points into info or into the caller's item, so the text is copied for the receiver.
    // "a.txt" takes (5 + 1) * 2 = 12 bytes.
    size_t bytes = (wcslen(name) + 1) * sizeof(wchar_t);
    // The receiver of a STRRET_WSTR frees the string with CoTaskMemFree, hence this allocator.
    auto copy = static_cast<wchar_t*>(CoTaskMemAlloc(bytes));
    if (!copy)
        return E_OUTOFMEMORY;
    memcpy(copy, name, bytes);
    out->uType = STRRET_WSTR;
    out->pOleStr = copy;
    return S_OK;
}

intptr_t LibraryFolder::AddEnumeratedItem(const wchar_t* name, uint32_t size, uint16_t date, uint16_t time,
                                          uint32_t flags, void* userData)
{
    // userData is the folder that FillItemIds passed as this.
    auto folder = static_cast<LibraryFolder*>(userData);
    if (folder->items_.Ready())
        folder->items_.AddNew(name, size, date, time, flags);
    return 0;
}

HRESULT LibraryFolder::FillItemIds()
{
    if (items_.Ready())
        return S_OK;
    if (items_.Failed())
        return E_OUTOFMEMORY;
    // Must come before the enumeration, because AddEnumeratedItem drops entries while the set is
    // not ready.
    if (!items_.Ensure())
        return E_OUTOFMEMORY;
    wchar_t path[MAX_PATH];
    if (!LibraryPath(path))
        return E_UNEXPECTED;
    return EnumerateEntries(path, AddEnumeratedItem, this) ? S_OK : E_UNEXPECTED;
}

} // namespace zwshell
