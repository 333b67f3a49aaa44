// Library archives of the engine double, held by path: an open archive is
// the file's resources as engine handles; closing a changed, writable
// archive writes it back. Resources are found by type and name or id
// through indexes, so a look-up costs the same in small and large archives.
#include "archive_file.h"
#include "double_state.h"
#include "zwrt_api.h"

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// The handle is the live content, not a copy: callers receive this same handle and edit the block
// through it.
struct Resource {
    uint32_t type;
    int32_t id;
    std::string name;
    HostHandle data;
};

// The type takes exactly four raw bytes, so type and name cannot run into each other. The explicit
// length keeps zero bytes within the type.
std::string NameKey(uint32_t type, const std::string& name)
{
    return std::string(reinterpret_cast<const char*>(&type), 4) + name;
}

// The cast to unsigned keeps a negative id out of the type's half: id -1 fills just the low 32
// bits with ones. Type 0x46525043 with id 128 gives 0x4652504300000080.
uint64_t IdKey(uint32_t type, int32_t id) { return (uint64_t(type) << 32) | uint32_t(id); }

} // namespace

struct HostArchiveRec {
    std::string path; // the file that holds the archive
    bool readOnly = false;
    bool changed = false;
    // Must stay a list: both indexes hold pointers to its elements, which keep their place while
    // others are added or removed.
    std::list<Resource> resources; // in file order
    // The resources of each key in the order in which they were added; the first one is found.
    std::unordered_map<std::string, std::vector<Resource*>> byName;
    std::unordered_map<uint64_t, std::vector<Resource*>> byId;
};

namespace {

// The map owns the records, and the pointer that callers hold as an archive is its key. The owners
// table lets calls that get nothing but a resource handle find its archive.
struct Archives {
    std::map<HostArchive, std::unique_ptr<HostArchiveRec>> open;
    std::unordered_map<HostHandle, HostArchive> owners; // resource handle -> archive
    int32_t openCount = 0;
};

Archives& TheArchives()
{
    static Archives a;
    return a;
}

// Null when no handle can be made. Empty data gives a handle of size zero and skips the copy.
HostHandle HandleOf(const std::vector<uint8_t>& data)
{
    HostHandle h = AZNewHandle(static_cast<int32_t>(data.size()));
    if (h && !data.empty())
        std::memcpy(*h, data.data(), data.size());
    return h;
}

// Makes a copy, so the result survives resizing or disposing of the handle. The handle must not be
// null.
std::vector<uint8_t> BytesOf(HostHandle h)
{
    auto p = static_cast<uint8_t*>(*h);
    return std::vector<uint8_t>(p, p + AZGetHandleSize(h));
}

// The first byte is the length and no terminator is needed: the bytes 3, 'a', 'b', 'c' give "abc".
std::string PascalText(const uint8_t* name) { return std::string(reinterpret_cast<const char*>(name + 1), name[0]); }

template <typename Map, typename Key>
Resource* FirstOf(const Map& index, const Key& key)
{
    auto it = index.find(key);
    return it == index.end() || it->second.empty() ? nullptr : it->second.front();
}

Resource* Find(HostArchive a, uint32_t type, const std::string& name) { return FirstOf(a->byName, NameKey(type, name)); }

Resource* FindId(HostArchive a, uint32_t type, int32_t id) { return FirstOf(a->byId, IdKey(type, id)); }

// The others under the key keep their order, so the next one added becomes the one found. A key
// without resources is dropped.
template <typename Map, typename Key>
void Unindex(Map& index, const Key& key, Resource* r)
{
    auto it = index.find(key);
    if (it == index.end())
        return;
    auto& list = it->second;
    list.erase(std::remove(list.begin(), list.end(), r), list.end());
    if (list.empty())
        index.erase(it);
}

// Takes a resource out of the archive's list and indexes; its handle stays alive.
void Detach(HostArchive a, Resource* r)
{
    // The indexes come first: their keys are built from the resource, and their pointers would
    // dangle once the list element is erased.
    Unindex(a->byName, NameKey(r->type, r->name), r);
    Unindex(a->byId, IdKey(r->type, r->id), r);
    TheArchives().owners.erase(r->data);
    for (auto it = a->resources.begin(); it != a->resources.end(); ++it)
        if (&*it == r) {
            // Destroys the resource and makes the iterator invalid, so the loop must end here.
            a->resources.erase(it);
            return;
        }
}

// The file that holds the archive of a library path.
std::string ArchiveFile(const std::string& path)
{
    // A path that does not exist comes back unchanged and is left for the caller to reject. An
    // existing folder C:\lib gives C:\lib\library.zwdbl.
    DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return path + "\\" + zwdbl::kFolderArchiveName;
    return path;
}

// Opens at the end so that the position tells the size, then rewinds and reads everything. A
// missing file, a short read and a wrong format all give false.
bool ReadFile(const std::string& path, std::vector<zwdbl::ArchiveResource>& out)
{
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return false;
    std::vector<uint8_t> bytes(static_cast<size_t>(in.tellg()));
    in.seekg(0);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())))
        return false;
    return zwdbl::DecodeArchive(bytes, out);
}

// Rebuilds the whole file from the current bytes of each handle, so edits that callers made in
// place are included. The handles must therefore still be alive.
MgErr WriteBack(HostArchive a)
{
    std::vector<zwdbl::ArchiveResource> out;
    for (auto& r : a->resources)
        out.push_back({r.type, r.id, r.name, BytesOf(r.data)});
    auto bytes = zwdbl::EncodeArchive(out);
    std::ofstream file(a->path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return file ? 0 : zwdbl::kReadOnlyErr;
}

// The archive takes over the handle and disposes of it on closing, unless it is removed before.
void Attach(HostArchive a, Resource r)
{
    TheArchives().owners[r.data] = a;
    a->resources.push_back(std::move(r));
    // The indexes need the address of the element in the list, which exists only after the
    // insertion, not that of the parameter.
    Resource* added = &a->resources.back();
    a->byName[NameKey(added->type, added->name)].push_back(added);
    a->byId[IdKey(added->type, added->id)].push_back(added);
}

// The directory entries as offsets into the directory block, bounded by it.
std::vector<size_t> DirectoryEntries(HostHandle dir)
{
    std::vector<size_t> offsets;
    size_t size = static_cast<size_t>(AZGetHandleSize(dir));
    auto p = static_cast<uint8_t*>(*dir);
    // The header takes 24 bytes, with the big-endian entry count at offset 20.
    if (size < 24)
        return offsets;
    uint32_t count = zwdbl::ReadBE32(p + 20);
    size_t at = 24;
    // An entry has 32 fixed bytes and then its name with a length byte, so 33 bytes must be there
    // before the length can be read. A name of 5 characters makes the entry 32 + 8 = 40 bytes
    // long, and the next one starts at 64.
    for (uint32_t i = 0; i < count && at + 33 <= size; ++i) {
        size_t length = zwdbl::DirectoryEntrySize(p[at + 32]);
        // An entry cut off by the end of the block ends the walk, whatever the count says.
        if (size - at < length)
            break;
        offsets.push_back(at);
        at += length;
    }
    return offsets;
}

HostHandle Directory(HostArchive a)
{
    Resource* r = FindId(a, zwdbl::kTypeDirectory, 0);
    return r ? r->data : nullptr;
}

// Returns a pointer into the directory block itself, good only until the block is resized or
// disposed of. Names must match exactly, including case, and the first match wins.
uint8_t* EntryNamed(HostArchive a, const std::string& name)
{
    HostHandle dir = Directory(a);
    if (!dir)
        return nullptr;
    for (size_t at : DirectoryEntries(dir)) {
        auto e = static_cast<uint8_t*>(*dir) + at;
        if (PascalText(e + 32) == name)
            return e;
    }
    return nullptr;
}

// Only sets a flag. The file is written when the archive is closed, and a read-only archive drops
// its changes then.
void MarkChanged(HostArchive a) { a->changed = true; }

MgErr DisposeResource(HostArchive a, Resource* r)
{
    // Copied first, because Detach destroys the resource that r points to.
    HostHandle data = r->data;
    Detach(a, r);
    AZDisposeHandle(data);
    return 0;
}

} // namespace

// The path text that FTextToPath stored (the record's first member).
namespace {
} // namespace

// Loads the whole file into handles; nothing keeps the file open afterwards. Each call makes a
// record of its own, even for a path that is already open.
ZWDBL_EXPORT MgErr OpenArchive(HostPath path, HostArchive* archive, int32_t readOnly, int32_t, int32_t)
{
    if (zwdbl::Enter("OpenArchive"))
        return zwdbl::kFullErr;
    if (!path || !archive)
        return zwdbl::kArgErr;
    *archive = nullptr;
    std::string text = ArchiveFile(zwdbl::PathText(path));
    DWORD attributes = GetFileAttributesA(text.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return zwdbl::kNotFoundErr;
    // Refused here rather than at closing, when the changes could no longer be written.
    if (!readOnly && (attributes & FILE_ATTRIBUTE_READONLY))
        return zwdbl::kReadOnlyErr;
    std::vector<zwdbl::ArchiveResource> file;
    if (!ReadFile(text, file))
        return zwdbl::kBadArchiveErr;
    auto rec = std::make_unique<HostArchiveRec>();
    // For a folder this is the file inside it, so closing writes to the same place.
    rec->path = text;
    rec->readOnly = readOnly != 0;
    rec->byName.reserve(file.size());
    rec->byId.reserve(file.size());
    for (auto& r : file)
        Attach(rec.get(), {r.type, r.id, r.name, HandleOf(r.data)});
    *archive = rec.get();
    // The move takes effect only in the assignment, after rec.get() has supplied the key. The
    // record stays at its address, so the pointer given to the caller remains good.
    TheArchives().open[rec.get()] = std::move(rec);
    ++TheArchives().openCount;
    return 0;
}

// The pointer is looked up before it is used, so closing an archive that is no longer open gives
// kArgErr.
ZWDBL_EXPORT MgErr CloseArchive(HostArchive archive)
{
    zwdbl::Enter("CloseArchive");
    auto& all = TheArchives();
    auto it = all.open.find(archive);
    if (it == all.open.end())
        return zwdbl::kArgErr;
    // Must come before the loop below, which disposes of the handles that WriteBack reads. A
    // failed write is reported, but the archive is closed all the same.
    MgErr err = archive->changed && !archive->readOnly ? WriteBack(archive) : 0;
    for (auto& r : archive->resources) {
        all.owners.erase(r.data);
        AZDisposeHandle(r.data);
    }
    all.open.erase(it);
    --all.openCount;
    return err;
}

// The handle still belongs to the archive and dies with it; a caller that wants to keep it must
// take it out with RRemove.
ZWDBL_EXPORT MgErr RGet(HostArchive archive, uint32_t type, int32_t id, HostHandle* resource)
{
    if (zwdbl::Enter("RGet"))
        return zwdbl::kFullErr;
    Resource* r = archive ? FindId(archive, type, id) : nullptr;
    if (!r)
        return zwdbl::kNotFoundErr;
    *resource = r->data;
    return 0;
}

ZWDBL_EXPORT MgErr RGetNamed(HostArchive archive, uint32_t type, const uint8_t* name, HostHandle* resource)
{
    if (zwdbl::Enter("RGetNamed"))
        return zwdbl::kFullErr;
    Resource* r = archive && name ? Find(archive, type, PascalText(name)) : nullptr;
    if (!r)
        return zwdbl::kNotFoundErr;
    *resource = r->data;
    return 0;
}

// Answers -1 for a handle that no open archive owns, which sets it apart from an empty resource
// with size 0.
ZWDBL_EXPORT int32_t RSize(HostHandle resource)
{
    zwdbl::Enter("RSize");
    if (!TheArchives().owners.count(resource))
        return -1;
    return AZGetHandleSize(resource);
}

// Ownership passes to the caller: the handle stays alive and closing the archive no longer
// disposes of it. An archive other than the owner is refused.
ZWDBL_EXPORT MgErr RRemove(HostHandle resource, HostArchive archive)
{
    zwdbl::Enter("RRemove");
    auto& owners = TheArchives().owners;
    auto it = owners.find(resource);
    if (it == owners.end() || it->second != archive)
        return zwdbl::kArgErr;
    for (auto& r : archive->resources)
        if (r.data == resource) {
            // This destroys the element that the loop stands on, so the loop must not go on.
            Detach(archive, &r);
            break;
        }
    MarkChanged(archive);
    return 0;
}

ZWDBL_EXPORT MgErr RAdd(HostHandle resource, HostArchive archive, uint32_t type, int32_t id, const uint8_t* name)
{
    if (zwdbl::Enter("RAdd"))
        return zwdbl::kFullErr;
    // A handle that an archive already owns is refused, since closing would otherwise dispose of
    // it twice. RRemove has to release it first.
    if (!archive || !name || DSCheckHandle(resource) != 0 || TheArchives().owners.count(resource))
        return zwdbl::kArgErr;
    // A second resource with the same type and name or id is accepted, but look-ups keep finding
    // the earlier one.
    Attach(archive, {type, id, PascalText(name), resource});
    MarkChanged(archive);
    return 0;
}

// For callers that edited the block through its handle. Without this call the edit is lost at
// closing, unless something else marked the archive as changed.
ZWDBL_EXPORT MgErr RChanged(HostHandle resource)
{
    zwdbl::Enter("RChanged");
    auto& owners = TheArchives().owners;
    auto it = owners.find(resource);
    if (it == owners.end())
        return zwdbl::kArgErr;
    MarkChanged(it->second);
    return 0;
}

// Gives the caller a new handle with a copy, unlike RGet. The compressed type is tried first, and
// the plain one only when the name has no compressed resource.
ZWDBL_EXPORT MgErr ArchiveExtractResourceHandle(HostArchive archive, const uint8_t* name, HostHandle* contents)
{
    if (zwdbl::Enter("ArchiveExtractResourceHandle"))
        return zwdbl::kFullErr;
    if (!archive || !name || !contents)
        return zwdbl::kArgErr;
    std::string text = PascalText(name);
    std::vector<uint8_t> data;
    if (Resource* c = Find(archive, zwdbl::kTypeCompressed, text)) {
        auto bytes = BytesOf(c->data);
        // The block starts with a big-endian length, followed by that many bytes stored as they
        // are. Testing for 4 bytes first keeps the subtraction from wrapping; bytes beyond the
        // length are ignored.
        if (bytes.size() < 4 || zwdbl::ReadBE32(bytes.data()) > bytes.size() - 4)
            return zwdbl::kBadArchiveErr;
        data.assign(bytes.begin() + 4, bytes.begin() + 4 + zwdbl::ReadBE32(bytes.data()));
    } else if (Resource* u = Find(archive, zwdbl::kTypePlain, text)) {
        data = BytesOf(u->data);
    } else {
        return zwdbl::kNotFoundErr;
    }
    *contents = HandleOf(data);
    return *contents ? 0 : zwdbl::kFullErr;
}

// The pointer leads into the live directory block, so adding or removing a file can make it stale.
ZWDBL_EXPORT uint32_t* GetADEntryForName(HostArchive archive, const uint8_t* name)
{
    zwdbl::Enter("GetADEntryForName");
    if (!archive || !name)
        return nullptr;
    return reinterpret_cast<uint32_t*>(EntryNamed(archive, PascalText(name)));
}

ZWDBL_EXPORT MgErr ArchiveRemoveFile(HostArchive archive, const uint8_t* name)
{
    zwdbl::Enter("ArchiveRemoveFile");
    if (!archive || !name)
        return zwdbl::kArgErr;
    if (archive->readOnly)
        return zwdbl::kReadOnlyErr;
    std::string text = PascalText(name);
    uint8_t* entry = EntryNamed(archive, text);
    if (!entry)
        return zwdbl::kNotFoundErr;
    HostHandle dir = Directory(archive);
    auto base = static_cast<uint8_t*>(*dir);
    size_t size = static_cast<size_t>(AZGetHandleSize(dir));
    // The length must be read now, because the move below overwrites the entry. In a directory of
    // 24 + 40 + 36 = 100 bytes, removing the first entry moves 36 bytes down to offset 24 and
    // leaves 60.
    size_t at = static_cast<size_t>(entry - base), length = zwdbl::DirectoryEntrySize(entry[32]);
    std::memmove(entry, entry + length, size - at - length);
    // Done before the resize, which may move the block and leave base stale.
    zwdbl::WriteBE32(base + 20, zwdbl::ReadBE32(base + 20) - 1);
    AZSetHandleSize(dir, static_cast<int32_t>(size - length));
    for (uint32_t type : {zwdbl::kTypeCompressed, zwdbl::kTypePlain})
        if (Resource* r = Find(archive, type, text))
            DisposeResource(archive, r);
    MarkChanged(archive);
    return 0;
}

// Copies the contents, so the caller keeps its handle. The new directory entry and the new
// resource share one id, which is also returned.
ZWDBL_EXPORT MgErr ArchiveAddMemoryFile(HostArchive archive, HostHandle contents, uint32_t modTime,
                                        uint32_t word7, const uint8_t* name, uint32_t word1, uint32_t word2,
                                        int32_t* resourceId, int32_t, uint32_t flags)
{
    if (zwdbl::Enter("ArchiveAddMemoryFile"))
        return zwdbl::kFullErr;
    if (!archive || !name || DSCheckHandle(contents) != 0 || !resourceId)
        return zwdbl::kArgErr;
    if (archive->readOnly)
        return zwdbl::kReadOnlyErr;
    // An existing file of this name is replaced, entry and contents, so that look-ups do not find
    // the old one.
    if (EntryNamed(archive, PascalText(name)))
        ArchiveRemoveFile(archive, name);
    HostHandle dir = Directory(archive);
    if (!dir)
        return zwdbl::kNotFoundErr;
    // One above the highest id of both content types, and at least 128: ids 128 and 131 give 132,
    // so gaps are not filled.
    int32_t id = 128;
    for (auto& r : archive->resources)
        if ((r.type == zwdbl::kTypeCompressed || r.type == zwdbl::kTypePlain) && r.id >= id)
            id = r.id + 1;
    size_t old = static_cast<size_t>(AZGetHandleSize(dir));
    size_t length = zwdbl::DirectoryEntrySize(name[0]);
    if (AZSetHandleSize(dir, static_cast<int32_t>(old + length)) != 0)
        return zwdbl::kFullErr;
    // Fetched after the resize, which may have moved the block.
    auto base = static_cast<uint8_t*>(*dir);
    uint8_t* e = base + old;
    // Clears the new space, so that bytes 16 to 23 and the padding after the name, which nothing
    // below sets, are zero.
    std::memset(e, 0, length);
    zwdbl::WriteBE32(e, static_cast<uint32_t>(id));
    // Copied in memory order, while the numbers around it are stored big-endian.
    std::memcpy(e + 4, &word1, 4);
    zwdbl::WriteBE32(e + 8, word2);
    zwdbl::WriteBE32(e + 12, flags);
    zwdbl::WriteBE32(e + 24, modTime);
    zwdbl::WriteBE32(e + 28, word7);
    // The extra byte is the length in front of the characters.
    std::memcpy(e + 32, name, name[0] + 1u);
    zwdbl::WriteBE32(base + 20, zwdbl::ReadBE32(base + 20) + 1);
    // The length in front is what ArchiveExtractResourceHandle expects of this type.
    std::vector<uint8_t> data(4);
    zwdbl::WriteBE32(data.data(), static_cast<uint32_t>(AZGetHandleSize(contents)));
    auto bytes = BytesOf(contents);
    data.insert(data.end(), bytes.begin(), bytes.end());
    Attach(archive, {zwdbl::kTypeCompressed, id, PascalText(name), HandleOf(data)});
    *resourceId = id;
    MarkChanged(archive);
    return 0;
}

// Looks at the file on disk, so changes in an archive that is still open do not count. A library
// that cannot be read answers the same as a missing name.
ZWDBL_EXPORT MgErr FileInArchive(HostPath library, const uint8_t* name, int32_t)
{
    zwdbl::Enter("FileInArchive");
    if (!library || !name)
        return zwdbl::kArgErr;
    std::vector<zwdbl::ArchiveResource> file;
    if (!ReadFile(ArchiveFile(zwdbl::PathText(library)), file))
        return zwdbl::kNotFoundErr;
    // A temporary record that holds just the directory, so that EntryNamed can search it.
    HostArchiveRec probe;
    for (auto& r : file)
        if (r.type == zwdbl::kTypeDirectory && r.id == 0) {
            Attach(&probe, {r.type, r.id, r.name, HandleOf(r.data)});
            bool found = EntryNamed(&probe, PascalText(name)) != nullptr;
            // The record does not free its handles itself, and the owners table would keep
            // pointing to it after the return.
            DisposeResource(&probe, &probe.resources.front());
            return found ? 0 : zwdbl::kNotFoundErr;
        }
    return zwdbl::kNotFoundErr;
}

// Entry records: the names in a 'PALM' resource, one per line.
namespace {

// Every name ends with a line feed, and text after the last one is ignored: "a\nb\n" gives both
// names, "a\nb" only the first.
std::vector<std::string> Records(HostArchive a)
{
    std::vector<std::string> names;
    if (Resource* r = FindId(a, zwdbl::kTypeEntryRecords, 0)) {
        std::string text(static_cast<char*>(*r->data), AZGetHandleSize(r->data));
        for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
            names.push_back(text.substr(at, end - at));
    }
    return names;
}

// Replaces the whole resource, so a handle to the old one that a caller got from RGet is dead
// afterwards. An empty list leaves an empty resource.
MgErr StoreRecords(HostArchive a, const std::vector<std::string>& names)
{
    std::string text;
    for (auto& n : names)
        text += n + "\n";
    std::vector<uint8_t> data(text.begin(), text.end());
    if (Resource* r = FindId(a, zwdbl::kTypeEntryRecords, 0))
        DisposeResource(a, r);
    Attach(a, {zwdbl::kTypeEntryRecords, 0, "", HandleOf(data)});
    MarkChanged(a);
    return 0;
}

} // namespace

// A missing name is no error: the call succeeds and sets exists to 0.
ZWDBL_EXPORT MgErr ExistsPALMEntry(HostArchive archive, const uint8_t* name, uint32_t, int32_t* exists)
{
    zwdbl::Enter("ExistsPALMEntry");
    if (!archive || !name || !exists)
        return zwdbl::kArgErr;
    auto names = Records(archive);
    *exists = 0;
    for (auto& n : names)
        if (n == PascalText(name))
            *exists = 1;
    return 0;
}

// Renames every record that matches. If none does, the call still succeeds, stores the list anew
// and marks the archive as changed.
ZWDBL_EXPORT MgErr RenamePALMEntry(HostArchive archive, uint32_t, const uint8_t* oldName, const uint8_t* newName)
{
    zwdbl::Enter("RenamePALMEntry");
    if (!archive || !oldName || !newName)
        return zwdbl::kArgErr;
    auto names = Records(archive);
    for (auto& n : names)
        if (n == PascalText(oldName))
            n = PascalText(newName);
    return StoreRecords(archive, names);
}

ZWDBL_EXPORT MgErr AddPALMEntry(HostArchive archive, int32_t, uint32_t, const uint8_t* name)
{
    zwdbl::Enter("AddPALMEntry");
    if (!archive || !name)
        return zwdbl::kArgErr;
    auto names = Records(archive);
    // Added without looking for the same name, so a name can occur more than once.
    names.push_back(PascalText(name));
    return StoreRecords(archive, names);
}

ZWDBL_EXPORT MgErr RmvPALMEntry(HostArchive archive, const uint8_t* name)
{
    zwdbl::Enter("RmvPALMEntry");
    if (!archive || !name)
        return zwdbl::kArgErr;
    auto names = Records(archive);
    std::vector<std::string> kept;
    for (auto& n : names)
        if (n != PascalText(name))
            kept.push_back(n);
    // Nothing matched, so the archive is not marked as changed and closing does not rewrite the
    // file for this. Otherwise all records of the name are gone.
    if (kept.size() == names.size())
        return 0;
    return StoreRecords(archive, kept);
}

// Renders a 32 x 32 picture of a file: monochrome when the name says "mono",
// nothing when it says "norender".
ZWDBL_EXPORT MgErr ArchiveGetBitmapFromZWFile(void* displayContext, const char* path, void** bitmap, int32_t* inLibrary)
{
    zwdbl::Enter("ArchiveGetBitmapFromZWFile");
    if (!path || !bitmap || !inLibrary)
        return zwdbl::kArgErr;
    std::string lower(path);
    // Lower case makes the tests below ignore case, so Lib.ZAR\Mono.zw counts as in a library and
    // as monochrome.
    CharLowerA(lower.data());
    *inLibrary = lower.find(".zar\\") != std::string::npos;
    if (lower.find("norender") != std::string::npos)
        return zwdbl::kNotFoundErr;
    // The colour picture takes its format from the display context; the monochrome one does not
    // need it. The caller receives the bitmap and has to delete it.
    HBITMAP b = lower.find("mono") != std::string::npos
                    ? CreateBitmap(32, 32, 1, 1, nullptr)
                    : CreateCompatibleBitmap(static_cast<HDC>(displayContext), 32, 32);
    *bitmap = b;
    return b ? 0 : zwdbl::kFullErr;
}

// FileInArchive does not show up here, as its temporary record never enters the table of open
// archives.
ZWDBL_EXPORT int32_t ZwDblOpenArchives() { return TheArchives().openCount; }
