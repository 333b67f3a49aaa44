// Benchmark: pastes 1,000 entries of one library into another through the
// paste worker, and beside it, in the same run, has the engine double copy
// the same entries with the same engine calls but nothing of the extension
// (each entry in its own archive sessions, as a copy between libraries
// needs), and add them in one session. Prints the time per entry of each.
#include "archive_file.h"
#include "archive_fixture.h"
#include "host_functions.h"
#include "library_folder.h"
#include "shell_client.h"
#include "test_files.h"
#include "transfer.h"
#include "transfer_support.h"

#include <cstdio>
#include <cstring>
#include <functional>

using namespace shelltest;


namespace {

// Serves as loop bound, as divisor for the time per entry, and as base of the expected entry count
// of kEntries + 1.
constexpr int kEntries = 1000;

// Runs the work once and returns wall-clock seconds: the tick difference divided by the ticks per
// second. At 10,000,000 ticks per second, a difference of 25,000,000 gives 2.5.
double Seconds(const std::function<void()>& work)
{
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&start);
    work();
    QueryPerformanceCounter(&end);
    return double(end.QuadPart - start.QuadPart) / double(frequency.QuadPart);
}

// Owns one engine path for the length of a scope. The member is created before the constructor
// body runs, because FTextToPath fills in an existing path. Do not copy a Path: both copies would
// destroy the same handle.
struct Path {
    HostPath path = g_host.FEmptyPath(nullptr);
    explicit Path(const std::string& text) { g_host.FTextToPath(text.c_str(), int32_t(text.size()), &path); }
    ~Path() { g_host.FDestroyPath(&path); }
};

// Reads the i-th big-endian 32-bit word of a directory entry, so i = 6 covers bytes 24 to 27.
// There is no bounds check.
uint32_t Word(const uint8_t* entry, int i) { return zwdbl::ReadBE32(entry + 4 * i); }

// One entry copied with the engine's calls alone; false on any failure.
bool EngineCopy(HostPath sourceLibrary, HostPath targetLibrary, const uint8_t* name, HostArchive target = nullptr)
{
    HostArchive source = nullptr, destination = target;
    HostHandle contents = nullptr;
    // The order matters: each call uses what the one before produced, and the first failure skips
    // the rest. The handles not reached stay null, which the cleanup below relies on.
    bool ok = g_host.OpenArchive(sourceLibrary, &source, 1, 0, 0) == 0 &&
              g_host.ArchiveExtractResourceHandle(source, name, &contents) == 0 &&
              (target || g_host.OpenArchive(targetLibrary, &destination, 0, 0, 0) == 0);
    if (ok) {
        auto entry = reinterpret_cast<const uint8_t*>(g_host.GetADEntryForName(source, name));
        // This word is passed on in its stored byte order, so it is copied raw with memcpy, while
        // the other words go through Word and are converted from big-endian.
        uint32_t word1;
        std::memcpy(&word1, entry + 4, 4);
        int32_t id = int32_t(Word(entry, 0));
        ok = g_host.ArchiveAddMemoryFile(destination, contents, Word(entry, 6), Word(entry, 7), name, word1,
                                         Word(entry, 2), &id, 0, Word(entry, 3)) == 0;
    }
    // The extracted contents belong to this function and are disposed of whether or not the add
    // succeeded.
    if (contents)
        g_host.AZDisposeHandle(contents);
    // Closes only a target opened here; one passed in stays open for the caller's next entry. The
    // close stands before "&& ok" so that it also runs after a failed add, and its own failure
    // counts as a failed copy.
    if (destination && !target)
        ok = g_host.CloseArchive(destination) == 0 && ok;
    if (source)
        g_host.CloseArchive(source);
    return ok;
}

} // namespace

int main()
{
    if (!StartModuleHere() || FAILED(OleInitialize(nullptr))) {
        std::printf("the engine could not be bound\n");
        return 1;
    }
    TempFolder temp("paste-bench");
    std::string source = temp / "source.zar", target = temp / "target.zar";
    std::vector<FixtureEntry> entries;
    std::vector<std::wstring> names;
    for (int i = 0; i < kEntries; ++i) {
        // Each entry is 256 bytes of one letter, the letters repeating every 26 entries:
        // entry27.vi is filled with 'b'.
        entries.push_back({"entry" + std::to_string(i) + ".vi", std::string(256, char('a' + i % 26))});
        names.push_back(Wide(entries.back().name));
    }
    WriteArchive(source, entries);
    // The target starts with one entry of another name, so a complete copy of 1,000 entries leaves
    // 1,001.
    const std::vector<FixtureEntry> start = {{"already.vi", "x"}};

    // The paste worker, as Paste and Drop run it.
    WriteArchive(target, start);
    zwshell::LibraryFolder* from = NewFolderHere(source);
    zwshell::LibraryFolder* into = NewFolderHere(target);
    auto items = ItemsNamed(from, names);
    IDataObject* data = nullptr;
    from->GetUIObjectOf(nullptr, UINT(items.size()), const_cast<LPCITEMIDLIST*>(items.data()), IID_IDataObject,
                        nullptr, reinterpret_cast<void**>(&data));
    FreeItems(items);
    HRESULT hr = E_FAIL;
    // Only the paste itself is timed. Building the fixtures, folders and data object comes before
    // it, and reading the target back comes after.
    double paste = Seconds([&] { hr = zwshell::PasteOrDrop(data, into, nullptr, false); });
    size_t pasted = ReadArchive(target).entries.size();
    data->Release();
    static_cast<IShellFolder*>(from)->Release();
    static_cast<IShellFolder*>(into)->Release();
    // Anything but S_OK fails the run, including other success codes, since a partial paste would
    // give a meaningless time.
    if (hr != S_OK || pasted != size_t(kEntries) + 1) {
        std::printf("the paste failed: %08lx, %u entries\n", hr, unsigned(pasted));
        return 1;
    }

    // The engine double copying the same entries, each in its own sessions.
    WriteArchive(target, start);
    bool ok = true;
    double engine = Seconds([&] {
        // These two paths are made inside the timed work, but once for the whole loop, so their
        // cost is spread over all the entries.
        Path from(source), into(target);
        for (auto& e : entries) {
            // The engine takes names as a length byte followed by the characters: "entry7.vi"
            // becomes 9 and then its nine characters, with zeros after them.
            uint8_t name[256] = {uint8_t(e.name.size())};
            std::memcpy(name + 1, e.name.data(), e.name.size());
            // EngineCopy stands before "&& ok" so that one failure does not skip the remaining
            // entries; ok stays false from then on.
            ok = EngineCopy(from.path, into.path, name) && ok;
        }
    });
    // ... and adding them all in one session of the target.
    WriteArchive(target, start);
    // Only the target's session is shared here. EngineCopy still opens and closes the source for
    // each entry, so the difference from the run above is the cost of the target's sessions.
    double oneSession = Seconds([&] {
        Path from(source), into(target);
        HostArchive archive = nullptr;
        ok = g_host.OpenArchive(into.path, &archive, 0, 0, 0) == 0 && ok;
        for (auto& e : entries) {
            uint8_t name[256] = {uint8_t(e.name.size())};
            std::memcpy(name + 1, e.name.data(), e.name.size());
            ok = EngineCopy(from.path, into.path, name, archive) && ok;
        }
        // The close belongs inside the timed work, because that is when the engine double writes
        // the changed target back.
        ok = g_host.CloseArchive(archive) == 0 && ok;
    });
    // ok covers both engine runs, but the entry count checks just the second, as the target was
    // written afresh in between.
    if (!ok || ReadArchive(target).entries.size() != size_t(kEntries) + 1) {
        std::printf("the engine double's copy failed\n");
        return 1;
    }

    // Converts total seconds to microseconds per entry: 0.5 s for 1,000 entries is 500 us.
    double perPaste = paste * 1e6 / kEntries, perEngine = engine * 1e6 / kEntries;
    std::printf("%d entries of %d bytes\n", kEntries, 256);
    std::printf("paste worker:                       %9.1f us per entry\n", perPaste);
    std::printf("engine double, a session per entry: %9.1f us per entry\n", perEngine);
    std::printf("engine double, one target session:  %9.1f us per entry\n", oneSession * 1e6 / kEntries);
    std::printf("paste / engine double: %.2fx (goal: at most 1.5x)\n", perPaste / perEngine);
    std::printf("What dominates: the engine double reads and decodes a whole archive file at every open and "
                "writes it back at every changed close. Opening the target once instead of per entry saves "
                "%.0f%% of its time; the rest is mostly the source's session per entry. The paste adds its test "
                "whether the target holds the entry and the paths of each entry.\n",
                100.0 * (engine - oneSession) / engine);
    // Exit code 0 means the goal was met, 2 that it was missed and 1 that a run failed. At 300 us
    // for the engine double, a paste of up to 450 us passes.
    return perPaste <= 1.5 * perEngine ? 0 : 2;
}
