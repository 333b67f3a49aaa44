// The paste worker that Paste and Drop both run: files are imported as
// entries through the engine, entries of another library are copied or
// moved between the libraries. A list is taken up to its first source that
// is not an entry type; the lists arrive from other programs, so that part
// is checked whole before anything is done: a list that does not parse, or
// a path in that part that does not fit or does not survive the ANSI round
// trip, changes nothing.
#include "paste_worker.h"

#include "dllsearch.h"
#include "drop_data.h"
#include "engine_paths.h"
#include "entry_operations.h"
#include "library_folder.h"
#include "module.h"
#include "text.h"
#include "transfer.h"
#include "transfer_formats.h"

#include <string>
#include <vector>

namespace zwshell {
namespace {

constexpr UINT kStringReplaceBefore = 95;
constexpr UINT kStringReplaceAfter = 96;
constexpr UINT kStringConfirmReplace = 97;
constexpr UINT kReplaceStyle = MB_YESNO | MB_ICONQUESTION | MB_TASKMODAL | MB_TOPMOST;

enum Pass : int { kPassFiles = 0, kPassEntries = 1 };

// A source of one transfer: its path as given (for the type) and in ANSI.
struct Source {
    std::wstring wide;
    std::string ansi;
};

// The two handles that Libraryn fills, for one pass.
struct ImportHandles {
    HostHandle info = g_host.DSNewHClr(28);
    HostHandle list = g_host.DSNewHClr(8);
    ImportHandles() = default;
    ImportHandles(const ImportHandles&) = delete;
    ImportHandles& operator=(const ImportHandles&) = delete;
    ~ImportHandles()
    {
        if (info)
            g_host.DSDisposeHandle(info);
        if (list)
            g_host.DSDisposeHandle(list);
    }
};

// An engine failure as a result that reads as failure, keeping the code.
HRESULT EngineFailure(MgErr err) { return MAKE_HRESULT(SEVERITY_ERROR, FACILITY_ITF, uint16_t(err)); }

std::wstring WideOf(const std::u16string& text) { return std::wstring(text.begin(), text.end()); }

// The ANSI form of a text that fits a path and converts back to itself.
bool ExactAnsi(const std::wstring& text, std::string& out)
{
    if (text.size() > kTextUnits)
        return false;
    char buffer[kTextUnits + 1];
    if (ToAnsiTextExact(text.c_str(), buffer) < 0)
        return false;
    out = buffer;
    return true;
}

// The last component of a path, after its last separator.
std::wstring LastComponent(const std::wstring& path)
{
    size_t at = path.find_last_of(L"\\/");
    return at == std::wstring::npos ? path : path.substr(at + 1);
}

// The target's library path in ANSI.
bool TargetLibrary(LibraryFolder* folder, std::string& out)
{
    wchar_t path[MAX_PATH];
    return folder->LibraryPath(path) && ExactAnsi(path, out);
}

// Each entry up to the first that is not an entry type becomes a source,
// the library and its name.
bool EntrySources(const EntryList& list, const std::string& target, std::vector<Source>& out)
{
    std::wstring library = WideOf(list.library);
    for (const std::u16string& units : list.names) {
        std::wstring name = WideOf(units);
        if (!AcceptedEntryType(name.c_str()))
            break;
        Source source{name, {}};
        std::string ansiName;
        if (!IsSafeEntryNameW(name.c_str()) || !ExactAnsi(name, ansiName) ||
            !ExactAnsi(library + L"\\" + name, source.ansi) || target.size() + 1 + ansiName.size() > kTextUnits)
            return false;
        out.push_back(std::move(source));
    }
    return true;
}

// The path of a dropped file as UTF-16; false when an ANSI path is not text
// of the code page.
bool WidePath(const DroppedFiles& files, size_t i, std::wstring& out)
{
    if (files.wide) {
        out = WideOf(files.wideNames[i]);
        return true;
    }
    const std::string& ansi = files.ansiNames[i];
    if (ansi.size() > kTextUnits)
        return false;
    wchar_t wide[kTextUnits + 1];
    if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, ansi.c_str(), -1, wide, kTextUnits + 1) == 0)
        return false;
    out = wide;
    return true;
}

// Each dropped file up to the first that is not of an entry type becomes a
// source; its name must make an entry name.
bool FileSources(const DroppedFiles& files, const std::string& target, std::vector<Source>& out)
{
    for (size_t i = 0; i < files.Count(); ++i) {
        Source source;
        if (!WidePath(files, i, source.wide))
            return false;
        // The type by the name alone: a path too long for the code page's buffer still has one.
        std::wstring name = LastComponent(source.wide);
        if (!AcceptedEntryType(name.c_str()))
            break;
        std::string ansiName;
        if (!ExactAnsi(source.wide, source.ansi) || !IsSafeEntryNameW(name.c_str()) || !ExactAnsi(name, ansiName) ||
            target.size() + 1 + ansiName.size() > kTextUnits)
            return false;
        out.push_back(std::move(source));
    }
    return true;
}

bool ReadEntryList(IDataObject* data, HeldMedium& medium, HRESULT* hr, EntryList& list)
{
    CLIPFORMAT id = FormatId(TransferFormat::EntryList);
    if (!id)
        return *hr = E_UNEXPECTED, false;
    *hr = medium.Get(data, GlobalFormat(id));
    if (FAILED(*hr))
        return false;
    if (!medium.Lock())
        return *hr = E_UNEXPECTED, false;
    if (!ParseEntryList(medium.Bytes(), medium.Size(), list))
        return *hr = E_INVALIDARG, false;
    return true;
}

bool AskReplace(const char* name)
{
    wchar_t before[kResourceTextSize], after[kResourceTextSize], caption[kResourceTextSize];
    wchar_t wide[kTextUnits + 1];
    LoadResourceText(kStringReplaceBefore, before);
    LoadResourceText(kStringReplaceAfter, after);
    LoadResourceText(kStringConfirmReplace, caption);
    ToWideText(name, wide);
    std::wstring text = std::wstring(before) + wide + after;
    return MessageBoxW(nullptr, text.c_str(), caption, kReplaceStyle) == IDYES;
}

struct Transfer {
    bool move;
    bool& stop;
    std::string library; // the target library, ANSI
    ImportHandles* handles;
};

enum class Next { Item, EndPass };
struct Step {
    HRESULT hr;
    Next next;
};

// The file or the entry that a transfer takes is there to be taken.
bool SourceIsThere(int pass, const Source& s)
{
    return pass == kPassFiles ? GetFileAttributesW(s.wide.c_str()) != INVALID_FILE_ATTRIBUTES
                              : EntryExists(s.ansi.c_str()) != 0;
}

MgErr ImportFile(Transfer& t, EnginePath& source, EnginePath& destination)
{
    uint8_t flag = 0;
    int32_t count = 0;
    ArchiveLockScope lock; // the engine changes the archive file
    return g_host.Libraryn(t.move ? 3 : 2, source.path, destination.path, 0, t.handles->info, &flag, &count,
                           t.handles->list);
}

// Transfers one source into the target library.
Step TransferOne(Transfer& t, int pass, const Source& s)
{
    EnginePath source;
    if (!source.path)
        return {E_UNEXPECTED, Next::EndPass};
    if (MgErr err = source.Set(s.ansi.c_str()))
        return {EngineFailure(err), Next::EndPass};
    const uint8_t* pascalName = g_host.FNamePtr(source.path);
    if (!pascalName)
        return {S_OK, Next::EndPass};
    char name[256];
    g_host.PToCStr(pascalName, name);
    std::string target = t.library + "\\" + name;
    if (!IsSafeEntryName(name) || target.size() > kTextUnits)
        return {E_INVALIDARG, Next::EndPass};
    EnginePath destination;
    if (!destination.path)
        return {E_UNEXPECTED, Next::EndPass};
    // Files are imported as the entry that the path names; entries are added to the library.
    if (MgErr err = destination.Set(pass == kPassFiles ? target.c_str() : t.library.c_str()))
        return {EngineFailure(err), Next::EndPass};
    if (EntryExists(target.c_str())) {
        if (pass == kPassEntries && SameLibrary(source.path, destination.path))
            return {S_OK, Next::EndPass}; // already in this library: nothing to do
        // Without its source the transfer fails; the entry that is there stays.
        if (!SourceIsThere(pass, s))
            return {E_UNEXPECTED, Next::EndPass};
        if (!AskReplace(name)) {
            t.stop = true;
            return {S_OK, Next::Item};
        }
        RemoveEntryByPath(target.c_str());
    }
    MgErr err = pass == kPassFiles ? ImportFile(t, source, destination)
                                   : CopyEntryBetweenLibraries(s.ansi.c_str(), destination.path, t.move ? 1 : 0);
    if (err)
        return {EngineFailure(err), Next::EndPass};
    t.stop = true;
    return {S_OK, Next::Item};
}

// The sources of one list in order; true when the pass ends with *hr.
bool TransferList(Transfer& t, int pass, const std::vector<Source>& sources, HRESULT* hr)
{
    for (const Source& source : sources) {
        Step step = TransferOne(t, pass, source);
        if (step.next == Next::EndPass)
            return *hr = step.hr, true;
    }
    *hr = S_OK;
    return false;
}

HRESULT PasteFiles(Transfer& t, IDataObject* data)
{
    ImportHandles handles;
    if (!handles.info || !handles.list)
        return E_OUTOFMEMORY;
    t.handles = &handles;
    IEnumFORMATETC* formats = nullptr;
    HRESULT hr = data->EnumFormatEtc(DATADIR_GET, &formats);
    if (FAILED(hr))
        return hr;
    if (!formats)
        return E_UNEXPECTED;
    struct Held {
        IEnumFORMATETC* p;
        ~Held() { p->Release(); }
    } held{formats};
    FORMATETC format;
    while (!t.stop && formats->Next(1, &format, nullptr) == S_OK) {
        if (format.ptd)
            CoTaskMemFree(format.ptd);
        format.ptd = nullptr;
        if (format.cfFormat != CF_HDROP)
            continue;
        format.tymed = TYMED_HGLOBAL;
        HeldMedium medium;
        if (FAILED(hr = medium.Get(data, format)))
            return hr;
        if (!medium.Lock())
            return E_UNEXPECTED;
        DroppedFiles files;
        std::vector<Source> sources;
        if (!ParseDropFiles(medium.Bytes(), medium.Size(), files) || !FileSources(files, t.library, sources))
            return E_INVALIDARG;
        if (TransferList(t, kPassFiles, sources, &hr))
            return hr;
    }
    return S_OK;
}

HRESULT PasteEntries(Transfer& t, IDataObject* data)
{
    HeldMedium medium;
    EntryList list;
    HRESULT hr;
    if (!ReadEntryList(data, medium, &hr, list))
        return hr;
    std::vector<Source> sources;
    if (!EntrySources(list, t.library, sources))
        return E_INVALIDARG;
    TransferList(t, kPassEntries, sources, &hr);
    return hr;
}

} // namespace

bool RefusesDrop(IDataObject* data, LibraryFolder* folder)
{
    if (!data)
        return false;
    HeldMedium medium;
    EntryList list;
    HRESULT hr;
    if (ReadEntryList(data, medium, &hr, list)) {
        // Entries of this library when the first of them lies in it.
        std::string target, first;
        EntryPaths entry;
        EnginePath library;
        return !list.names.empty() && TargetLibrary(folder, target) &&
               ExactAnsi(WideOf(list.library) + L"\\" + WideOf(list.names[0]), first) && entry.Make(first.c_str()) &&
               library.path && library.Set(target.c_str()) == 0 && SameLibrary(entry.full, library.path);
    }
    CLIPFORMAT descriptorId = FormatId(TransferFormat::Descriptor);
    FORMATETC descriptor = GlobalFormat(descriptorId), files = GlobalFormat(CF_HDROP);
    return descriptorId && data->QueryGetData(&descriptor) == S_OK && data->QueryGetData(&files) != S_OK;
}

HRESULT PasteFromDataObject(IDataObject* data, LibraryFolder* folder, bool move, int pass, bool& stop)
{
    Transfer t{move, stop, {}, nullptr};
    if (!TargetLibrary(folder, t.library))
        return E_UNEXPECTED;
    return pass == kPassFiles ? PasteFiles(t, data) : PasteEntries(t, data);
}

HRESULT PasteOrDrop(IDataObject* data, LibraryFolder* folder, IShellView* view, bool move)
{
    if (!data || !folder)
        return E_INVALIDARG;
    HRESULT result = Guarded([&]() -> HRESULT {
        if (WaitHostClient() != 0)
            return E_UNEXPECTED;
        bool stop = false;
        HRESULT hr;
        try {
            hr = PasteFromDataObject(data, folder, move, kPassFiles, stop);
        } catch (...) {
            hr = S_OK; // the files pass is given up; the entries pass may still run
        }
        if (hr == S_OK && !stop)
            hr = PasteFromDataObject(data, folder, move, kPassEntries, stop);
        return hr;
    });
    RefreshView(view); // also after a failure: what was transferred shows
    return result;
}

} // namespace zwshell
