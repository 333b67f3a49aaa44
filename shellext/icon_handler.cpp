/*
 * Makes the icons of a host file for the shell. The path comes from the constructor or Load;
 * Extract then asks the host engine for the file's picture, draws a frame over it and builds the
 * large icon from the resulting bits. Without a picture the large icon comes from a resource
 * chosen by extension, as the small one does in every case. If WaitHostClient does not return 0
 * the engine is not asked, and Extract returns S_FALSE with the type icons still filled in.
 */
#include "icon_handler.h"

#include "archive_walk.h"
#include "dllsearch.h"
#include "engine_paths.h"
#include "host_functions.h"
#include "text.h"

namespace zwshell {
namespace {

constexpr int kFrameColour = 107, kFrameMono = 108, kFrameColourTop = 109, kFrameMonoTop = 110;

UINT TypeIconOf(const wchar_t* path)
{
    char extension[kTextUnits + 1];
    PathExtensionW(path, extension);
    const struct {
        const char* extension;
        UINT icon;
    } kTypes[] = {{".ctt", 102}, {".ctl", 103}, {".vit", 104}, {".vi", 105}, {".zar", 106}};
    for (const auto& t : kTypes)
        if (lstrcmpiA(extension, t.extension) == 0)
            return t.icon;
    return 0;
}

HICON LoadTypeIcon(UINT id, int size)
{
    if (!id)
        return nullptr;
    // Loaded without LR_SHARED, so the receiver owns the icon and has to destroy it.
    return static_cast<HICON>(LoadImageW(ModuleInstance(), MAKEINTRESOURCEW(id), IMAGE_ICON, size, size, 0));
}

// The engine's picture framed and made an icon; null on any failure.
HICON FramedIcon(HDC memory, HBITMAP bitmap, bool inLibrary, const char* path)
{
    HGDIOBJ old = SelectObject(memory, bitmap);
    BITMAP info = {};
    HICON result = nullptr;
    if (old && GetObjectW(bitmap, sizeof info, &info)) {
        bool top = inLibrary && IsTopLevelFile(path);
        bool mono = info.bmPlanes == 1 && info.bmBitsPixel == 1;
        // A one-plane, one-bit picture of a top-level entry gets frame 110; a colour picture
        // outside a library gets 107.
        int frameId = mono ? (top ? kFrameMonoTop : kFrameMono) : (top ? kFrameColourTop : kFrameColour);
        HICON frame = LoadIconW(ModuleInstance(), MAKEINTRESOURCEW(frameId));
        BYTE bits[10240]; // per call: Explorer extracts icons on several threads at once
        // Zero bits in the mask make every pixel opaque.
        static const BYTE mask[32 * 32 / 8] = {};
        LONG n = frame && DrawIcon(memory, 0, 0, frame) ? GetBitmapBits(bitmap, sizeof bits, bits) : 0;
        if (n > 0)
            result = CreateIcon(ModuleInstance(), 32, 32, info.bmPlanes, info.bmBitsPixel, mask, bits);
    }
    // The bitmap has to leave the device context before Extract deletes it.
    if (old)
        SelectObject(memory, old);
    return result;
}

} // namespace

FileIconHandler::FileIconHandler(const wchar_t* path)
{
    if (path)
        lstrcpynW(path_, path, kIconPathUnits);
}

STDMETHODIMP FileIconHandler::QueryInterface(REFIID iid, void** out)
{
    auto icon = static_cast<IExtractIconW*>(this);
    return AnswerInterface(iid, out, {{IID_IUnknown, icon}, {IID_IExtractIconW, icon},
                                      {IID_IPersistFile, static_cast<IPersistFile*>(this)}});
}

ZW_COM_REFCOUNT(FileIconHandler)

STDMETHODIMP FileIconHandler::GetIconLocation(UINT, LPWSTR, UINT, int*, UINT* outFlags)
{
    // No location or index is written, so the caller's initial values stand; the flag makes
    // IconCache key the image by entry.
    if (outFlags)
        *outFlags |= GIL_DONTCACHE;
    return S_OK;
}

STDMETHODIMP FileIconHandler::Load(LPCOLESTR fileName, DWORD)
{
    lstrcpynW(path_, fileName ? fileName : L"", kIconPathUnits);
    return S_OK;
}

STDMETHODIMP FileIconHandler::Extract(LPCWSTR, UINT, HICON* large, HICON* small, UINT)
{
    HRESULT result = S_OK;
    HICON rendered = nullptr;
    HBITMAP bitmap = nullptr;
    HDC display = CreateDCW(L"Display", nullptr, nullptr, nullptr);
    HDC memory = display ? CreateCompatibleDC(display) : nullptr;
    if (!display || !memory || WaitHostClient() != 0) {
        result = S_FALSE;
    } else {
        char path[kTextUnits + 1];
        ToAnsiText(path_, path);
        void* picture = nullptr;
        int32_t inLibrary = 0;
        MgErr err;
        {
            // The lock ends with this block, before FramedIcon can reach IsTopLevelFile, which
            // opens the archive under a lock itself.
            ArchiveLockScope lock;
            err = g_host.ArchiveGetBitmapFromZWFile(display, path, &picture, &inLibrary);
        }
        bitmap = static_cast<HBITMAP>(picture);
        if (err != 0)
            result = err;
        else if (bitmap)
            rendered = FramedIcon(memory, bitmap, inLibrary != 0, path);
    }
    UINT typeIcon = TypeIconOf(path_);
    // Filled in even after an error, so a caller that rejects the result still has to destroy the
    // icons, as IconCache::IconIndex does.
    if (large)
        *large = rendered ? rendered : LoadTypeIcon(typeIcon, 32);
    else if (rendered)
        DestroyIcon(rendered);
    if (small)
        *small = LoadTypeIcon(typeIcon, 16);
    if (memory)
        DeleteDC(memory);
    if (display)
        DeleteDC(display);
    if (bitmap)
        DeleteObject(bitmap);
    return result;
}

int IsTopLevelFile(const char* path)
{
    EntryPaths paths;
    if (!paths.Make(path))
        return 0;
    HostArchive archive = nullptr;
    int result = 0;
    if (OpenArchiveLocked(paths.library, &archive, 1) == 0) {
        const uint32_t* entry = g_host.GetADEntryForName(archive, paths.name);
        // A name the library does not hold gives 0. Otherwise bit 0x10 of word 3 decides: 0x12
        // gives 1, 0x02 gives 0.
        result = entry && (EntryWord(reinterpret_cast<const uint8_t*>(entry), 3) & 0x10) ? 1 : 0;
    }
    // Called after a failed open too, the same pairing as in DeleteMovedEntries.
    CloseArchiveUnlocked(archive);
    return result;
}

} // namespace zwshell
