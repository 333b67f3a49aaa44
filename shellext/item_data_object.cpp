/*
 * Offers selected library entries to the clipboard and to drag and drop. The constructor copies
 * the item IDs, and GetData serves them as a group descriptor, as contents, or as an entry list
 * for other library views. Contents are read in one walk at the first request; the blocks stay
 * with this object, which records the items handed out. When SetData reports that an announced
 * move was performed, the recorded entries are removed from the library and the view is refreshed.
 */
#include "item_data_object.h"

#include "archive_walk.h"
#include "dllsearch.h"
#include "drop_data.h"
#include "engine_paths.h"
#include "format_enum.h"
#include "library_folder.h"
#include "text.h"
#include "transfer_formats.h"

#include <string>

namespace zwshell {
namespace {

bool Is(CLIPFORMAT requested, TransferFormat format)
{
    CLIPFORMAT id = FormatId(format);
    // An id of 0 matches nothing, so a request for format 0 is not taken for a format that has no
    // id.
    return id && requested == id;
}

// The medium of a block: with a release object the block stays the giver's.
void HandOutBlock(HGLOBAL block, IUnknown* release, STGMEDIUM* medium)
{
    medium->tymed = TYMED_HGLOBAL;
    medium->hGlobal = block;
    medium->pUnkForRelease = release;
    // The receiver's ReleaseStgMedium gives this reference back; until then it keeps the giver,
    // and so the block, alive. Without a release object the receiver frees the block itself.
    if (release)
        release->AddRef();
}

HRESULT HandOutBytes(const std::vector<uint8_t>& bytes, STGMEDIUM* medium)
{
    HGLOBAL block = NewGlobalBlock(bytes.data(), bytes.size());
    if (!block)
        return E_OUTOFMEMORY;
    HandOutBlock(block, nullptr, medium);
    return S_OK;
}

std::u16string Units(const wchar_t* text) { return std::u16string(reinterpret_cast<const char16_t*>(text)); }

} // namespace

ItemDataObject::ItemDataObject(HWND, LibraryFolder* folder, const LPCITEMIDLIST* ids, UINT count)
    : folder_(folder)
{
    static_cast<IShellFolder*>(folder_)->AddRef();
    // A constructor cannot return an error, so a set that failed here shows up as E_OUTOFMEMORY
    // from QueryInterface.
    if (items_.Ensure())
        items_.AddCopies(ids, count);
}

ItemDataObject::~ItemDataObject()
{
    static_cast<IShellFolder*>(folder_)->Release();
    // The blocks are freed before items_ is cleared, because the item count is the only record of
    // how many slots there are.
    if (contents_) {
        for (int32_t i = 0; i < items_.Count(); ++i)
            if (contents_[i])
                GlobalFree(contents_[i]);
        GlobalFree(contents_);
    }
    items_.Clear();
}

STDMETHODIMP ItemDataObject::QueryInterface(REFIID iid, void** out)
{
    if (out && items_.Failed())
        return *out = nullptr, E_OUTOFMEMORY;
    auto self = static_cast<IDataObject*>(this);
    return AnswerInterface(iid, out, {{IID_IUnknown, self}, {IID_IDataObject, self}});
}

ZW_COM_REFCOUNT(ItemDataObject)

STDMETHODIMP ItemDataObject::GetData(FORMATETC* format, STGMEDIUM* medium)
{
    return Guarded([&]() -> HRESULT {
        if (!format || !medium)
            return E_INVALIDARG;
        *medium = STGMEDIUM{};
        // The format, its medium and its index as QueryGetData judges them;
        // only the contents' index is checked against the items here.
        HRESULT hr = QueryGetData(format);
        if (hr != S_OK)
            return hr;
        CLIPFORMAT requested = format->cfFormat;
        if (Is(requested, TransferFormat::Descriptor))
            return Descriptor(medium);
        // With three items the valid indices are 0 to 2; -1 and 3 are refused here, since
        // QueryGetData lets any contents index through.
        if (Is(requested, TransferFormat::Contents))
            return format->lindex >= 0 && format->lindex < items_.Count() ? Contents(format->lindex, medium)
                                                                           : E_INVALIDARG;
        if (Is(requested, TransferFormat::EntryList))
            return Entries(medium);
        // The preferred effect is the one format left that QueryGetData accepts; the two pointers
        // span the bytes of the DWORD.
        return HandOutBytes(std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(&preferredEffect_),
                                                 reinterpret_cast<const uint8_t*>(&preferredEffect_ + 1)),
                            medium);
    });
}

// The library's path and the fields of every item; false without either.
bool ItemDataObject::ReadItems(wchar_t* library, std::vector<ItemFields>& fields) const
{
    if (!items_.Ready() || items_.Count() == 0 || !folder_->LibraryPath(library))
        return false;
    fields.resize(static_cast<size_t>(items_.Count()));
    // One unreadable item fails the whole call, so fields[i] always belongs to item i. The names
    // point into the item IDs and stay valid only while items_ keeps them.
    for (int32_t i = 0; i < items_.Count(); ++i)
        if (!ReadItemId(items_.Get(i), fields[static_cast<size_t>(i)]))
            return false;
    return true;
}

// The group descriptor: each entry's bare name, so that a file folder makes
// files of those names; size and modification time as the listing gave them.
HRESULT ItemDataObject::Descriptor(STGMEDIUM* medium)
{
    wchar_t library[MAX_PATH];
    std::vector<ItemFields> items;
    if (!ReadItems(library, items))
        return E_UNEXPECTED;
    std::vector<DescribedFile> files;
    // The files keep the order of the items, because a consumer uses a file's position here as the
    // index when it asks for contents.
    for (const ItemFields& item : items) {
        FILETIME written = {};
        DosDateTimeToFileTime(item.date, item.time, &written);
        DescribedFile file;
        file.name = Units(item.name);
        // The two halves form one 64-bit count: high 1 and low 2 give 0x100000002.
        file.writeTime = uint64_t(written.dwHighDateTime) << 32 | written.dwLowDateTime;
        file.size = item.size;
        files.push_back(std::move(file));
    }
    std::vector<uint8_t> block;
    if (!BuildGroupDescriptor(files, block))
        return E_UNEXPECTED;
    return HandOutBytes(block, medium);
}

HRESULT ItemDataObject::Contents(LONG index, STGMEDIUM* medium)
{
    HRESULT hr = FillContents();
    if (FAILED(hr))
        return hr;
    // A null slot is an entry the walk did not read.
    HGLOBAL block = contents_[index];
    if (!block)
        return E_OUTOFMEMORY;
    // Growing the record keeps earlier marks; new places start as false.
    handedOut_.resize(static_cast<size_t>(items_.Count()));
    handedOut_[static_cast<size_t>(index)] = true;
    // The block remains in contents_, so the same item can be asked for again without another
    // walk.
    HandOutBlock(block, static_cast<IDataObject*>(this), medium);
    return S_OK;
}

// The source library and the entry names, for another library's view.
HRESULT ItemDataObject::Entries(STGMEDIUM* medium)
{
    wchar_t library[MAX_PATH];
    std::vector<ItemFields> items;
    if (!ReadItems(library, items))
        return E_UNEXPECTED;
    EntryList list;
    list.library = Units(library);
    for (const ItemFields& item : items) {
        // One name over the limit refuses the whole list, so the receiver never gets a list with
        // entries silently left out.
        if (wcslen(item.name) > kMaxEntryNameUnits)
            return E_UNEXPECTED;
        list.names.push_back(Units(item.name));
    }
    return HandOutBytes(BuildEntryList(list), medium);
}

// The callback of the walk in FillContents, with the data object as userData. It answers with the
// address of the item's slot in contents_, or 0 for an entry outside the selection, so contents_
// has to be allocated before the walk starts.
intptr_t ItemDataObject::ContentsSlot(const wchar_t* name, uint32_t, uint16_t, uint16_t, uint32_t, void* userData)
{
    auto self = static_cast<ItemDataObject*>(userData);
    int32_t i = self->items_.Find(name);
    return i < 0 ? 0 : reinterpret_cast<intptr_t>(&self->contents_[i]);
}

// Reads the contents of all items in one walk, once.
HRESULT ItemDataObject::FillContents()
{
    if (contents_)
        return S_OK;
    if (!items_.Ready() || items_.Count() == 0)
        return E_UNEXPECTED;
    // GPTR zeroes the slots; Contents and the destructor rely on null for an entry without a
    // block.
    contents_ = static_cast<HGLOBAL*>(GlobalAlloc(GPTR, sizeof(HGLOBAL) * static_cast<size_t>(items_.Count())));
    if (!contents_)
        return E_OUTOFMEMORY;
    wchar_t library[MAX_PATH];
    if (!folder_->LibraryPath(library))
        return E_UNEXPECTED;
    ExtractEntries(library, true, ContentsSlot, this, 0); // an entry that stays unread has no block
    return S_OK;
}

STDMETHODIMP ItemDataObject::QueryGetData(FORMATETC* format)
{
    return Guarded([&]() -> HRESULT {
        if (!format)
            return E_INVALIDARG;
        bool fits = FitsGlobalMemory(*format);
        if (!FormatId(TransferFormat::Descriptor))
            return E_UNEXPECTED;
        // The descriptor covers all items at once, so only index -1 fits.
        if (Is(format->cfFormat, TransferFormat::Descriptor))
            return fits && format->lindex == -1 ? S_OK : E_INVALIDARG;
        if (!FormatId(TransferFormat::Contents))
            return E_UNEXPECTED;
        if (Is(format->cfFormat, TransferFormat::Contents))
            return fits ? S_OK : E_INVALIDARG;
        // The preferred effect is offered only once a caller has stored one through SetData.
        if (Is(format->cfFormat, TransferFormat::EntryList) ||
            (preferredSet_ && Is(format->cfFormat, TransferFormat::PreferredEffect)))
            return fits && format->lindex == -1 ? S_OK : E_INVALIDARG;
        return E_NOTIMPL;
    });
}

STDMETHODIMP ItemDataObject::SetData(FORMATETC* format, STGMEDIUM* medium, BOOL release)
{
    return Guarded([&]() -> HRESULT {
        if (!format || !medium)
            return E_INVALIDARG;
        HRESULT hr = S_OK;
        DWORD effect = 0;
        if (Is(format->cfFormat, TransferFormat::PreferredEffect)) {
            if (!ReadEffect(*medium, &effect))
                return DV_E_TYMED;
            preferredEffect_ = effect;
            preferredSet_ = true;
        } else if (Is(format->cfFormat, TransferFormat::PerformedEffect)) {
            if (!ReadEffect(*medium, &effect))
                return DV_E_TYMED;
            // Only a move that was announced and then performed deletes, and
            // only the entries whose contents went out.
            bool any = false;
            for (bool out : handedOut_)
                any = any || out;
            // Both effects have to be exactly DROPEFFECT_MOVE. A performed copy deletes nothing,
            // and neither does a preferred effect of copy and move combined, which is 3 and not 2.
            if (preferredEffect_ == DROPEFFECT_MOVE && effect == DROPEFFECT_MOVE && any)
                hr = DeleteMovedEntries();
        }
        // After a failure the medium stays with the caller, who still has to release it.
        if (release && SUCCEEDED(hr))
            ReleaseStgMedium(medium); // taken over as the caller asked
        return hr;
    });
}

// Removes the handed-out entries from the library in one archive session;
// the record is cleared, so that each is removed once.
HRESULT ItemDataObject::DeleteMovedEntries()
{
    if (WaitHostClient() != 0)
        return E_UNEXPECTED;
    wchar_t library[MAX_PATH];
    if (!folder_->LibraryPath(library))
        return E_UNEXPECTED;
    std::vector<int32_t> moved;
    for (size_t i = 0; i < handedOut_.size(); ++i)
        if (handedOut_[i])
            moved.push_back(int32_t(i));
    // Cleared before any removal, so a second report of the same move finds nothing to delete even
    // if this attempt fails. Marks of true, false, true have become the indices 0 and 2 in moved.
    handedOut_.assign(handedOut_.size(), false);

    bool failed = false, locked = false, openFailed = false;
    HostArchive archive = nullptr;
    for (int32_t i : moved) {
        ItemFields fields;
        char path[kTextUnits + 1];
        EntryPaths paths;
        // An entry whose path cannot be formed exactly is skipped and makes the result a failure,
        // while the others are still removed.
        if (!ReadItemId(items_.Get(i), fields) || !IsSafeEntryNameW(fields.name) ||
            ToAnsiTextExact((std::wstring(library) + L"\\" + fields.name).c_str(), path) < 0 || !paths.Make(path)) {
            failed = true;
            continue;
        }
        // The archive is opened at the first usable entry, so no session starts when every entry
        // was skipped.
        if (!locked) {
            locked = true;
            if (OpenArchiveLocked(paths.library, &archive, 0) != 0) {
                openFailed = true;
                break;
            }
        }
        g_host.ArchiveRemoveFile(archive, paths.name);
    }
    // A failed open is closed too, with a null archive; only a run that never tried to open skips
    // this.
    if (locked && CloseArchiveUnlocked(openFailed ? nullptr : archive) != 0)
        failed = true; // not written back: the entries are still there
    if (openFailed)
        return E_UNEXPECTED;
    // The view lists the library anew only once the archive is closed and the lock left.
    RefreshView(folder_->view);
    return failed ? E_UNEXPECTED : S_OK;
}

STDMETHODIMP ItemDataObject::EnumFormatEtc(DWORD, IEnumFORMATETC** out)
{
    return Guarded([&]() -> HRESULT {
        if (!out)
            return E_INVALIDARG;
        *out = nullptr;
        CLIPFORMAT descriptor = FormatId(TransferFormat::Descriptor), contents = FormatId(TransferFormat::Contents);
        if (!descriptor || !contents)
            return E_UNEXPECTED;
        // The entry list and the preferred effect are not listed here, although GetData answers
        // them; a consumer has to know to ask.
        const FORMATETC formats[] = {GlobalFormat(contents), GlobalFormat(descriptor)};
        return HandOut(new (std::nothrow) FormatEnum(2, formats), IID_IEnumFORMATETC, reinterpret_cast<void**>(out));
    });
}

} // namespace zwshell
