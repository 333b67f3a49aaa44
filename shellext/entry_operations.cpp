/*
 * Opens, deletes, renames, flags, tests and copies library entries, mostly through the engine
 * functions in g_host. OpenEntryInHost, RenameEntry and ToggleTopLevel take a WalkContext and
 * share the EntrySelection behind its userData; an empty selectedName there makes the last two
 * return 0 without doing anything. RemoveEntryByPath, EntryExists and CopyEntryBetweenLibraries
 * start from a full path instead, which EntryPaths splits into library and entry name. A move is a
 * copy followed by RemoveEntryByPath, and the source goes only after the destination has closed
 * without an error.
 */
#include "entry_operations.h"

#include "archive_directory.h"
#include "dllsearch.h"
#include "engine_paths.h"
#include "host_functions.h"
#include "module.h"
#include "text.h"

#include <shellapi.h>

#include <cstring>
#include <string>

namespace zwshell {
namespace {

constexpr UINT kStringRename = 78;
constexpr UINT kStringReadOnly = 82;
constexpr UINT kStringNameExists = 92;
constexpr UINT kStringDeleteQuestion = 93;
constexpr UINT kStringConfirmDelete = 94;
constexpr UINT kStringKeepExtension = 98;
constexpr UINT kStringBadCharacters = 100;
constexpr size_t kMaxEntryName = 255; // a name in an archive is a Pascal string

UINT CaptionOf(int code)
{
    switch (code) {
    case kOperationDelete: return 80;
    case kOperationRename: return 78;
    case kOperationTopLevel: return 81;
    case kOperationPaste: return 79;
    case kOperationCut: return 83;
    case kOperationDrag: return 85;
    case kOperationDrop: return 84;
    default: return 0;
    }
}

// Returns the button that was pressed, which DeleteListedEntries compares with IDYES. The box has
// no owner window.
int ShowText(UINT textId, UINT captionId, UINT style)
{
    wchar_t text[kResourceTextSize], caption[kResourceTextSize];
    LoadResourceText(textId, text);
    LoadResourceText(captionId, caption);
    return MessageBoxW(nullptr, text, caption, style);
}

int32_t RefuseRename(UINT textId)
{
    ShowText(textId, kStringRename, MB_OK | MB_ICONSTOP | MB_TASKMODAL);
    return kRenameRefused;
}

// The cast is unchecked, so userData must point to an EntrySelection in each context passed to the
// functions below.
EntrySelection& SelectionOf(WalkContext& context) { return *static_cast<EntrySelection*>(context.userData); }

// The first byte is the length and the text follows without needing a terminator, so the length is
// passed on explicitly.
std::string PascalText(const uint8_t* p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

} // namespace

int32_t HandleListCount(HostHandle list)
{
    // A null handle and a handle to a null block both count as an empty list, so loops bounded by
    // this count never reach HandleListItem.
    return list && *list ? *static_cast<int32_t*>(*list) : 0;
}

void* HandleListItem(HostHandle list, int32_t index)
{
    // The pointers begin right behind the 4-byte count. Nothing is checked here: the list must be
    // non-empty and index must lie between 0 and the count less one.
    return reinterpret_cast<void**>(static_cast<char*>(*list) + 4)[index];
}

int ShowReadOnlyError(int code)
{
    return ShowText(kStringReadOnly, CaptionOf(code), MB_OK | MB_ICONSTOP | MB_TASKMODAL | MB_TOPMOST);
}

int32_t OpenEntryInHost(WalkContext& context, const wchar_t* libraryPath, int action)
{
    EntrySelection& selection = SelectionOf(context);
    std::wstring full = std::wstring(libraryPath) + L"\\" + selection.selectedName;
    char extension[kTextUnits + 1];
    PathExtensionW(full.c_str(), extension);
    // An .rtm entry, in either case, is not opened; the result is 0 and selectedName stays as it
    // was.
    if (lstrcmpiA(extension, ".rtm") == 0)
        return 0;

    HKEY key;
    LONG status = RegOpenKeyExW(HKEY_CLASSES_ROOT, L"ZorwellInstrument\\shell\\open\\command", 0, KEY_READ, &key);
    if (status != ERROR_SUCCESS)
        return status;
    wchar_t command[128] = L"";
    // The size is in bytes: the buffer has 256, so at most 255 are filled. A longer command makes
    // the query fail, and its status is returned.
    LONG size = sizeof(command) - 1; // at most 255 bytes
    status = RegQueryValueW(key, nullptr, command, &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS)
        return status;
    // The registry may hold text without a terminator, so the last unit is set to zero before the
    // command is read as a string.
    command[127] = L'\0';

    char path[kTextUnits + 1], commandText[kTextUnits + 1];
    ToAnsiText(full.c_str(), path);
    ToAnsiText(command, commandText);
    // Only the part in the first pair of double quotes is used, quotes included. From "C:\a\b.exe"
    // "%1" the program is "C:\a\b.exe", and the rest is dropped in favour of the parameters built
    // below. A missing or single quote leaves ERROR_BAD_FORMAT as the result.
    const char* open = strchr(commandText, '"');
    const char* close = open ? strchr(open + 1, '"') : nullptr;
    int32_t result = ERROR_BAD_FORMAT; // no program in double quotes
    if (close) {
        std::string program(open, close + 1);
        std::string parameters = (action == 2 ? "/n \"" : "\"") + std::string(path) + "\"";
        auto started = reinterpret_cast<INT_PTR>(
            ShellExecuteA(selection.owner, nullptr, program.c_str(), parameters.c_str(), nullptr, SW_SHOWNORMAL));
        // ShellExecute reports success with a value above 32; smaller values are error codes and
        // are passed on as the result.
        result = started <= 32 ? static_cast<int32_t>(started) : 0;
    }
    // The selection is used up even when the program could not be started.
    selection.selectedName[0] = L'\0';
    return result;
}

int32_t DeleteListedEntries(HostArchive archive, HostHandle list)
{
    // "No" is the default button, and every answer but "Yes" returns 1 before anything is removed.
    if (ShowText(kStringDeleteQuestion, kStringConfirmDelete,
                 MB_YESNO | MB_DEFBUTTON2 | MB_ICONQUESTION | MB_TASKMODAL) != IDYES)
        return 1;
    int32_t status = 0;
    for (int32_t i = 0; i < HandleListCount(list); ++i)
        status = g_host.ArchiveRemoveFile(archive, static_cast<const uint8_t*>(HandleListItem(list, i)));
    return status;
}

int32_t CheckNewEntryName(const wchar_t* name)
{
    if (!name || wcslen(name) > kMaxEntryName)
        return RefuseRename(kStringBadCharacters);
    char ansi[kTextUnits + 1];
    // Characters and bytes are limited separately: in a double-byte code page 200 characters can
    // need 400 bytes, which no length byte can state. A negative result is refused as well.
    int n = ToAnsiTextExact(name, ansi);
    if (n < 0 || n > int(kMaxEntryName))
        return RefuseRename(kStringBadCharacters);
    return 0;
}

int32_t RenameEntry(WalkContext& context, HostHandle nameList, int32_t index)
{
    if (SelectionOf(context).selectedName[0] == L'\0')
        return 0;
    char newName[kTextUnits + 8], oldName[256];
    ToAnsiText(context.name, newName);
    g_host.PToCStr(context.Entry() + kEntryNameOffset, oldName);
    char newExtension[kTextUnits + 1], oldExtension[kTextUnits + 1];
    PathExtension(newName, newExtension);
    PathExtension(oldName, oldExtension);
    // The extension must survive a rename, compared without regard to case. For "a.vi", the new
    // name "b" has none and becomes "b.vi", "b.VI" passes as it is, and "b.ctl" is refused.
    if (lstrcmpiA(newExtension, oldExtension) != 0) {
        if (newExtension[0])
            return RefuseRename(kStringKeepExtension);
        if (strlen(newName) + strlen(oldExtension) > kTextUnits)
            return RefuseRename(kStringBadCharacters);
        strcat(newName, oldExtension);
    }
    for (int32_t i = 0; i < HandleListCount(nameList); ++i) {
        char other[256];
        g_host.PToCStr(static_cast<const uint8_t*>(HandleListItem(nameList, i)), other);
        // The entry's own place in the list is skipped, so a rename that changes only the case of
        // its name is not taken for a duplicate.
        if (i != index && lstrcmpiA(other, newName) == 0)
            return RefuseRename(kStringNameExists);
    }
    if (strlen(newName) > kMaxEntryName || !IsSafeEntryName(newName))
        return RefuseRename(kStringBadCharacters);
    uint8_t newPascal[257], oldPascal[257];
    g_host.CToPStr(newName, newPascal);
    char check[kTextUnits + 1];
    if (g_host.FileNameChk(newPascal, 0, 0, check) != 0)
        return RefuseRename(kStringBadCharacters);
    // The old name is saved now because the directory field is overwritten below, while its length
    // and the PALM calls still need it.
    std::memcpy(oldPascal, context.Entry() + kEntryNameOffset, context.Entry()[kEntryNameOffset] + 1u);

    auto id = static_cast<int32_t>(EntryWord(context.Entry(), 0));
    uint32_t word1;
    std::memcpy(&word1, context.Entry() + 4, 4);

    // The contents resource is found first, so that a missing one changes nothing.
    uint32_t contentsType = kResCompressed;
    HostHandle contents = nullptr;
    if (MgErr err = g_host.RGet(context.archive, contentsType, id, &contents)) {
        // The type that was found is kept for RAdd, so the contents go back under the same type.
        // When neither type is found, the error of the first lookup is returned.
        contentsType = kResPlain;
        if (g_host.RGet(context.archive, contentsType, id, &contents) != 0)
            return err;
    }

    // Rewrite the name field in place; offsets stay valid while the block moves.
    HostHandle directory = context.directory;
    int32_t oldField = int32_t(DirectoryEntrySize(oldPascal[0]) - kEntryNameOffset);
    int32_t newField = int32_t(DirectoryEntrySize(newPascal[0]) - kEntryNameOffset);
    int32_t diff = newField - oldField;
    int32_t size = g_host.AZGetHandleSize(directory);
    size_t tail = context.entryOffset + kEntryNameOffset + size_t(oldField);
    // Growing comes before the move and shrinking after it, so the tail always lies inside the
    // block. With size 200, tail 100 and diff 4, the block grows to 204 and 100 bytes move to 104;
    // with diff -4 they move to 96 and the block is then cut to 196.
    if (diff > 0)
        if (MgErr err = g_host.AZSetHandleSize(directory, size + diff))
            return err;
    auto block = static_cast<uint8_t*>(*directory);
    g_host.MoveBlock(block + tail, block + tail + diff, size - int32_t(tail));
    if (diff < 0)
        if (MgErr err = g_host.AZSetHandleSize(directory, size + diff))
            return err;
    // Resizing may have moved the block, so its address is read again from the handle.
    block = static_cast<uint8_t*>(*directory);
    // The whole field is cleared first, so that no bytes of the old name remain in the padding
    // behind a shorter one.
    std::memset(block + context.entryOffset + kEntryNameOffset, 0, size_t(newField));
    std::memcpy(block + context.entryOffset + kEntryNameOffset, newPascal, newPascal[0] + 1u);

    if (MgErr err = g_host.RRemove(contents, context.archive))
        return err;
    // The same id is used again, so only the name changes. If adding fails, the removed contents
    // belong to no archive and are disposed of here.
    if (MgErr err = g_host.RAdd(contents, context.archive, contentsType, id, newPascal)) {
        g_host.AZDisposeHandle(contents);
        return err;
    }
    g_host.RChanged(directory);

    // An entry already held under the new name is removed first; then the old one is renamed, or a
    // new one added when there was none.
    if (g_host.RmvPALMEntry(context.archive, newPascal) == 0) {
        int32_t exists = 0;
        if (g_host.ExistsPALMEntry(context.archive, oldPascal, word1, &exists) == 0) {
            if (exists)
                g_host.RenamePALMEntry(context.archive, word1, oldPascal, newPascal);
            else
                g_host.AddPALMEntry(context.archive, id, word1, newPascal);
        }
    }
    return 0;
}

int32_t ToggleTopLevel(WalkContext& context)
{
    EntrySelection& selection = SelectionOf(context);
    if (selection.selectedName[0] == L'\0')
        return 0;
    char extension[kTextUnits + 1];
    PathExtensionW(selection.selectedName, extension);
    if (lstrcmpiA(extension, ".vi") != 0) {
        context.topLevelIsVi = 0;
        return 0;
    }
    context.topLevelIsVi = 1;
    uint32_t flags = EntryWord(context.Entry(), 3);
    bool top = flags & 0x10;
    // With topLevelMode zero the flag is only reported. Otherwise bit 0x10 of word 3 is flipped
    // and topLevelState gets the new value: a set bit is cleared and gives 0.
    if (context.topLevelMode) {
        SetEntryWord(context.Entry(), 3, top ? flags & ~0x10u : flags | 0x10u);
        g_host.RChanged(context.directory);
        context.topLevelState = top ? 0 : 1;
    } else {
        context.topLevelState = top ? 1 : 0;
    }
    return 0;
}

void RemoveEntryByPath(const char* path)
{
    EntryPaths paths;
    if (!paths.Make(path) || !IsSafeEntryName(PascalText(paths.name).c_str()))
        return;
    HostArchive archive = nullptr;
    if (OpenArchiveLocked(paths.library, &archive, 0) == 0)
        g_host.ArchiveRemoveFile(archive, paths.name);
    CloseArchiveUnlocked(archive);
}

int EntryExists(const char* path)
{
    EntryPaths paths;
    if (!paths.Make(path))
        return 0;
    ArchiveLockScope lock;
    // FileInArchive answers 0 for a hit, which becomes 1 here. The lock is held until that result
    // has been worked out.
    return g_host.FileInArchive(paths.library, paths.name, 0) == 0 ? 1 : 0;
}

int AcceptedEntryType(const wchar_t* path)
{
    char extension[kTextUnits + 1];
    PathExtensionW(path, extension);
    for (const char* type : {".vi", ".ctl", ".ctt", ".vit", ".rtm"})
        if (lstrcmpiA(extension, type) == 0)
            return 1;
    return 0;
}

int SameLibrary(HostPath entryPath, HostPath libraryPath)
{
    // FDirName needs an existing path to write the parent into. It is destroyed on both outcomes,
    // and a failed allocation counts as "not the same".
    HostPath parent = g_host.FEmptyPath(nullptr);
    if (!parent)
        return 0;
    int same = g_host.FDirName(entryPath, parent) == 0 && g_host.FPathCmp(parent, libraryPath) == 0;
    g_host.FDestroyPath(&parent);
    return same;
}

MgErr CopyEntryBetweenLibraries(const char* sourcePath, HostPath destinationLibrary, int removeAfter)
{
    EntryPaths paths;
    if (!paths.Make(sourcePath) || !IsSafeEntryName(PascalText(paths.name).c_str()))
        return 1;
    HostArchive source = nullptr, destination = nullptr;
    HostHandle contents = nullptr;
    // Each step runs only while err is 0, and the null initial values tell the cleanup below what
    // there is to release.
    MgErr err = OpenArchiveLocked(paths.library, &source, 1);
    if (err == 0)
        err = g_host.ArchiveExtractResourceHandle(source, paths.name, &contents);
    if (err == 0)
        err = g_host.OpenArchive(destinationLibrary, &destination, 0, 0, 0);
    if (err == 0) {
        const uint32_t* found = g_host.GetADEntryForName(source, paths.name);
        if (!found) {
            err = 1;
        } else {
            auto entry = reinterpret_cast<const uint8_t*>(found);
            uint32_t word1;
            std::memcpy(&word1, entry + 4, 4);
            int32_t resourceId = static_cast<int32_t>(EntryWord(entry, 0));
            uint8_t name[257];
            // The stored name is passed on rather than the one from the path, so the copy keeps
            // the spelling in the source directory.
            std::memcpy(name, entry + kEntryNameOffset, entry[kEntryNameOffset] + 1u);
            err = g_host.ArchiveAddMemoryFile(destination, contents, EntryWord(entry, 6), EntryWord(entry, 7), name,
                                              word1, EntryWord(entry, 2), &resourceId, 0, EntryWord(entry, 3));
        }
    }
    if (contents)
        g_host.AZDisposeHandle(contents); // the extraction's handle stays ours
    // The copy reaches the destination file only when it is closed; a move
    // whose copy was not written keeps its source.
    if (destination)
        if (MgErr closed = g_host.CloseArchive(destination); err == 0)
            err = closed;
    // The source is closed before the removal, because RemoveEntryByPath opens the same library
    // again.
    CloseArchiveUnlocked(source);
    if (err == 0 && removeAfter)
        RemoveEntryByPath(sourcePath);
    return err;
}

} // namespace zwshell
