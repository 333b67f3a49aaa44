/*
 * Registers the clipboard formats and moves small blocks of data into and out of data objects.
 * FormatId supplies the id, GlobalFormat builds the request from it, and HeldMedium keeps the
 * answer locked until it goes out of scope. TellEffect and AskEffect combine these steps for drop
 * effects. Exceptions from GetData, SetData and Refresh are caught and logged here, so they do not
 * reach the caller.
 */
#include "transfer_formats.h"

#include "zwrt_api.h"

#include <cstring>

namespace zwshell {

const wchar_t kEntryListFormatName[] = L"ZWShellExt Library Entries";

namespace {

// FormatId uses the enum value as an index, so the names must stay in the order of TransferFormat.
const wchar_t* const kFormatNames[] = {
    L"FileGroupDescriptorW", L"FileContents", L"Preferred DropEffect", L"Performed DropEffect", kEntryListFormatName,
};

// Zero means not registered yet. A failed registration also stores zero, so the next call tries
// again.
LONG volatile g_formatIds[sizeof kFormatNames / sizeof kFormatNames[0]];

} // namespace

CLIPFORMAT FormatId(TransferFormat format)
{
    auto index = static_cast<size_t>(format);
    if (LONG id = g_formatIds[index])
        return CLIPFORMAT(id);
    UINT id = RegisterClipboardFormatW(kFormatNames[index]);
    InterlockedExchange(&g_formatIds[index], LONG(id)); // the same id on every thread
    return CLIPFORMAT(id);
}

FORMATETC GlobalFormat(CLIPFORMAT id, LONG index)
{
    return FORMATETC{id, nullptr, DVASPECT_CONTENT, index, TYMED_HGLOBAL};
}

bool FitsGlobalMemory(const FORMATETC& format)
{
    return !format.ptd && (format.dwAspect & DVASPECT_CONTENT) && (format.tymed & TYMED_HGLOBAL);
}

HGLOBAL NewGlobalBlock(const void* bytes, size_t size)
{
    // An empty block still gets one byte, so null can only mean that the allocation failed. The
    // handle of a GMEM_FIXED block is its address, so the bytes are copied without locking.
    HGLOBAL block = GlobalAlloc(GMEM_FIXED, size ? size : 1);
    if (block && size)
        std::memcpy(block, bytes, size);
    return block;
}

HeldMedium::~HeldMedium()
{
    // The memory must be unlocked before ReleaseStgMedium may free it.
    if (locked_)
        GlobalUnlock(medium_.hGlobal);
    if (held_)
        ReleaseStgMedium(&medium_);
}

HRESULT HeldMedium::Get(IDataObject* data, const FORMATETC& format)
{
    FORMATETC request = format;
    STGMEDIUM medium = {};
    HRESULT hr;
    try {
        hr = data->GetData(&request, &medium);
    } catch (...) {
        LogCaughtException();
        return E_UNEXPECTED;
    }
    if (FAILED(hr))
        return hr;
    // The medium is taken over only after success, so the destructor never releases one from a
    // failed or interrupted request.
    medium_ = medium;
    held_ = true;
    return hr;
}

bool HeldMedium::Lock()
{
    if (!held_ || medium_.tymed != TYMED_HGLOBAL || !medium_.hGlobal)
        return false;
    // Repeated calls lock only once, which matches the single unlock in the destructor.
    if (!locked_) {
        locked_ = GlobalLock(medium_.hGlobal);
        size_ = locked_ ? GlobalSize(medium_.hGlobal) : 0;
    }
    return locked_ != nullptr;
}

bool ReadEffect(const STGMEDIUM& medium, DWORD* effect)
{
    // The size is checked first because a shorter block would be read past its end.
    if (medium.tymed != TYMED_HGLOBAL || !medium.hGlobal || GlobalSize(medium.hGlobal) < sizeof(DWORD))
        return false;
    void* p = GlobalLock(medium.hGlobal);
    if (!p)
        return false;
    std::memcpy(effect, p, sizeof(DWORD));
    GlobalUnlock(medium.hGlobal);
    return true;
}

HRESULT TellEffect(IDataObject* data, TransferFormat format, DWORD effect, Medium ownership)
{
    CLIPFORMAT id = FormatId(format);
    if (!id)
        return E_UNEXPECTED;
    FORMATETC request = GlobalFormat(id);
    STGMEDIUM medium = {};
    medium.tymed = TYMED_HGLOBAL;
    medium.hGlobal = NewGlobalBlock(&effect, sizeof effect);
    if (!medium.hGlobal)
        return E_OUTOFMEMORY;
    bool handOver = ownership == Medium::HandedOver;
    HRESULT hr;
    try {
        hr = data->SetData(&request, &medium, handOver ? TRUE : FALSE);
    } catch (...) {
        LogCaughtException(); // whether the block was taken over is unknown: it is left
        return E_UNEXPECTED;
    }
    if (!handOver || FAILED(hr))
        GlobalFree(medium.hGlobal); // kept, or refused and so not taken over
    return hr;
}

bool AskEffect(IDataObject* data, TransferFormat format, DWORD* effect)
{
    CLIPFORMAT id = FormatId(format);
    if (!id)
        return false;
    HeldMedium medium;
    if (FAILED(medium.Get(data, GlobalFormat(id))) || !medium.Lock() || medium.Size() < sizeof(DWORD))
        return false;
    std::memcpy(effect, medium.Bytes(), sizeof(DWORD));
    return true;
}

void LogCaughtException()
{
    DBPrintf("We caught an exception");
}

void RefreshView(IShellView* view)
{
    if (!view)
        return;
    try {
        view->Refresh();
    } catch (...) {
        LogCaughtException();
    }
}

} // namespace zwshell
