// The clipboard formats that entries and files travel in, and the media
// through which they are read from and told to data objects.
#pragma once

#include <windows.h>
#include <shlobj.h>

#include <cstddef>
#include <cstdint>

namespace zwshell {

enum class TransferFormat { Descriptor, Contents, PreferredEffect, PerformedEffect, EntryList };

// The name of this extension's own format: a library's path and entry names.
extern const wchar_t kEntryListFormatName[];

// The format's id, registered by name on first use; 0 when it cannot be.
CLIPFORMAT FormatId(TransferFormat format);

// A request for the format in global memory, for the content, without a target device.
FORMATETC GlobalFormat(CLIPFORMAT id, LONG index = -1);
// A request that a global-memory format serves: no target device, the
// content aspect, global memory among the medium types.
bool FitsGlobalMemory(const FORMATETC& format);

// A new fixed global block holding these bytes; null when out of memory.
HGLOBAL NewGlobalBlock(const void* bytes, size_t size);

// The medium of one GetData with its memory locked; unlocked and released
// when it goes.
class HeldMedium {
public:
    HeldMedium() = default;
    ~HeldMedium();
    HeldMedium(const HeldMedium&) = delete;
    HeldMedium& operator=(const HeldMedium&) = delete;

    // GetData of the format. An exception inside GetData is logged and fails
    // the request; its medium is never used.
    HRESULT Get(IDataObject* data, const FORMATETC& format);
    // Locks the medium's global memory; false when it has none or it cannot be locked.
    bool Lock();
    const uint8_t* Bytes() const { return static_cast<const uint8_t*>(locked_); }
    size_t Size() const { return size_; }

private:
    STGMEDIUM medium_ = {};
    bool held_ = false;
    void* locked_ = nullptr;
    size_t size_ = 0;
};

// The DWORD drop effect at the start of a global-memory medium.
bool ReadEffect(const STGMEDIUM& medium, DWORD* effect);
// Who owns the block of a drop effect told to a data object.
enum class Medium { HandedOver, Kept };
// Tells the data object a drop effect through SetData, in a new block that
// the data object takes over (freed here when it refuses), or that stays
// the caller's and is freed here once SetData has read it.
HRESULT TellEffect(IDataObject* data, TransferFormat format, DWORD effect, Medium medium = Medium::HandedOver);
// Asks the data object for a drop effect; false when it has none.
bool AskEffect(IDataObject* data, TransferFormat format, DWORD* effect);

// Logs a C++ exception that a call out of this module raised.
void LogCaughtException();

// Refreshes the view when there is one; an exception raised there is logged.
void RefreshView(IShellView* view);

} // namespace zwshell
