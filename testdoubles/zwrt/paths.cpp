// Engine paths, Pascal strings, handle lists and time conversion of the
// engine double.
#include "double_state.h"
#include "zwrt_api.h"

#include <windows.h>

#include <cstring>

// text holds up to 260 characters and a NUL. name is derived from it, so both are written together
// by SetPathText. For "C:\lib.zar\a.vi" name is the length byte 4 followed by "a.vi", without a
// NUL.
struct HostPathRec {
    char text[261];
    uint8_t name[256]; // last component as a Pascal string
};

const char* zwdbl::PathText(const HostPathRec* path) { return path->text; }

namespace {

// length must be at most 260, which callers ensure. Without a backslash the whole text is the
// name.
void SetPathText(HostPath path, const char* text, size_t length)
{
    std::memcpy(path->text, text, length);
    path->text[length] = '\0';
    const char* slash = std::strrchr(path->text, '\\');
    const char* name = slash ? slash + 1 : path->text;
    size_t n = std::strlen(name);
    // The length has to fit in the single leading byte, so a longer last component is cut to 255
    // bytes.
    if (n > 255)
        n = 255;
    path->name[0] = static_cast<uint8_t>(n);
    std::memcpy(path->name + 1, name, n);
}

} // namespace

ZWDBL_EXPORT HostPath FEmptyPath(void*)
{
    if (zwdbl::Enter("FEmptyPath"))
        return nullptr;
    // Zeroed memory is already a valid empty path: empty text and a name of length 0. The caller
    // owns it and releases it with FDestroyPath; it does not appear in the handle or pointer
    // counts.
    return static_cast<HostPath>(std::calloc(1, sizeof(HostPathRec)));
}

ZWDBL_EXPORT MgErr FTextToPath(const char* text, int32_t length, HostPath* path)
{
    if (zwdbl::Enter("FTextToPath"))
        return zwdbl::kFullErr;
    // Fills a path that already exists, so *path must come from FEmptyPath; a null one is an
    // error, not a request to allocate.
    if (!text || !path || !*path || length < 0 || length > 260)
        return zwdbl::kArgErr;
    SetPathText(*path, text, static_cast<size_t>(length));
    return 0;
}

ZWDBL_EXPORT const uint8_t* FNamePtr(HostPath path)
{
    zwdbl::Enter("FNamePtr");
    // Points into the path's own record, so it is valid until the path is destroyed and changes
    // when the path is rewritten.
    return path ? path->name : nullptr;
}

ZWDBL_EXPORT MgErr FDirName(HostPath path, HostPath parent)
{
    if (zwdbl::Enter("FDirName"))
        return zwdbl::kFullErr;
    if (!path || !parent)
        return zwdbl::kArgErr;
    // Cuts at the last backslash, so "C:\lib.zar\a.vi" gives "C:\lib.zar". A path without one has
    // no parent here and leaves the output as it was.
    const char* slash = std::strrchr(path->text, '\\');
    if (!slash)
        return zwdbl::kArgErr;
    SetPathText(parent, path->text, static_cast<size_t>(slash - path->text));
    return 0;
}

ZWDBL_EXPORT int32_t FPathCmp(HostPath a, HostPath b)
{
    zwdbl::Enter("FPathCmp");
    if (!a || !b)
        return 1;
    // Ignores case; 0 means equal. A null path compares as different even from another null.
    return lstrcmpiA(a->text, b->text);
}

ZWDBL_EXPORT MgErr FDestroyPath(HostPath* path)
{
    zwdbl::Enter("FDestroyPath");
    if (!path)
        return zwdbl::kArgErr;
    // free accepts null and the variable is cleared, so a second call through the same variable
    // does nothing.
    std::free(*path);
    *path = nullptr;
    return 0;
}

ZWDBL_EXPORT MgErr FAppCStr(HostPath, const char*)
{
    zwdbl::Enter("FAppCStr");
    return zwdbl::kArgErr;
}

// 0 for a name that the engine accepts as a file name.
ZWDBL_EXPORT MgErr FileNameChk(const uint8_t* name, int32_t, int32_t, char*)
{
    zwdbl::Enter("FileNameChk");
    if (!name || name[0] == 0)
        return zwdbl::kArgErr;
    // Control characters are tested first because strchr would also match a zero byte, at the
    // terminator of its list. "a:b.vi" fails at its second character.
    for (int i = 1; i <= name[0]; ++i)
        if (name[i] < 0x20 || std::strchr("\\/:*?\"<>|", name[i]))
            return zwdbl::kArgErr;
    return 0;
}

// Engine seconds count from 1904-01-01.
ZWDBL_EXPORT MgErr SecsToWin32FileTime(uint32_t seconds, void* fileTime)
{
    zwdbl::Enter("SecsToWin32FileTime");
    // File times count units of 100 nanoseconds. The constant makes the sum 64 bits wide, so a
    // large seconds value does not wrap. No time zone is applied.
    uint64_t ticks = (zwdbl::kSecondsFrom1601To1904 + seconds) * 10000000ull;
    auto ft = static_cast<FILETIME*>(fileTime);
    ft->dwLowDateTime = static_cast<DWORD>(ticks);
    ft->dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return 0;
}

ZWDBL_EXPORT MgErr StrRetToStr(void*, void*, char*, int32_t)
{
    zwdbl::Enter("StrRetToStr");
    return zwdbl::kArgErr;
}

ZWDBL_EXPORT uint8_t* PStrCpy(uint8_t* destination, const uint8_t* source)
{
    zwdbl::Enter("PStrCpy");
    // The extra byte is the length prefix, so an empty string still copies one byte.
    std::memmove(destination, source, source[0] + 1u);
    return destination;
}

ZWDBL_EXPORT int32_t CToPStr(const char* text, uint8_t* pstr)
{
    zwdbl::Enter("CToPStr");
    size_t n = std::strlen(text);
    if (n > 255)
        n = 255;
    // The text moves before the length byte is written, so converting in place works; the other
    // order would overwrite the first character.
    std::memmove(pstr + 1, text, n);
    pstr[0] = static_cast<uint8_t>(n);
    return static_cast<int32_t>(n);
}

ZWDBL_EXPORT int32_t PToCStr(const uint8_t* pstr, char* text)
{
    zwdbl::Enter("PToCStr");
    size_t n = pstr[0];
    std::memmove(text, pstr + 1, n);
    text[n] = '\0';
    return static_cast<int32_t>(n);
}

// A handle list: an int32 count followed by the pointers.
ZWDBL_EXPORT MgErr HObjListInsert(HostHandle list, void* item, int32_t position)
{
    if (zwdbl::Enter("HObjListInsert"))
        return zwdbl::kFullErr;
    if (DSCheckHandle(list) != 0)
        return zwdbl::kArgErr;
    int32_t count = *static_cast<int32_t*>(*list);
    // A position outside 0 to count appends.
    if (position < 0 || position > count)
        position = count;
    // The list grows by doubling, so that n insertions cost O(n) in all.
    int32_t need = 4 + 4 * (count + 1);
    // Sizes take 4 bytes per pointer, which is the size in a 32-bit build. With count 0, need is
    // 8, and a list too small for that grows to 36 bytes, or 8 slots; at count 8, need is 40 and
    // it grows to 68 bytes, or 16 slots.
    if (AZGetHandleSize(list) < need && AZSetHandleSize(list, 4 + 4 * (count < 4 ? 8 : 2 * count)) != 0)
        return zwdbl::kFullErr;
    // Taken only after the resize, which may have moved the data.
    auto slots = reinterpret_cast<void**>(static_cast<char*>(*list) + 4);
    std::memmove(slots + position + 1, slots + position, sizeof(void*) * (count - position));
    slots[position] = item;
    *static_cast<int32_t*>(*list) = count + 1;
    return 0;
}

ZWDBL_EXPORT MgErr AZHandToHand(HostHandle*)
{
    zwdbl::Enter("AZHandToHand");
    return zwdbl::kArgErr;
}
