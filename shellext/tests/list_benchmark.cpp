// Benchmark (not a test): lists fixture libraries of 1,000 and 10,000
// entries through the folder's enumerator, as Explorer does, and fills the
// view with them (its Refresh: one walk of the archive, the sort, the list
// view's items), and prints the time per entry. The engine double's share is
// measured apart by making the engine calls of one listing walk directly.
// Run: tools/wine-session build build/wine-run build/bin/shellext_list_benchmark.exe
#include "archive_file.h"
#include "archive_fixture.h"
#include "shell_client.h"
#include "test_files.h"
#include "view_host.h"
#include "zwtest.h"
#include "zwrt_api.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>

using namespace shelltest;

namespace {

// Returns the shortest of the rounds, since other activity on the machine can only lengthen a run.
// Rounds of 30, 20 and 25 ms give 0.02. The work must be repeatable, as it runs once per round.
double Seconds(const std::function<void()>& work, int rounds = 5)
{
    LARGE_INTEGER frequency, start, end;
    QueryPerformanceFrequency(&frequency);
    double best = 1e30;
    for (int i = 0; i < rounds; ++i) {
        QueryPerformanceCounter(&start);
        work();
        QueryPerformanceCounter(&end);
        double s = double(end.QuadPart - start.QuadPart) / double(frequency.QuadPart);
        if (s < best)
            best = s;
    }
    return best;
}

// The engine's functions, as the extension finds them in the engine module.
struct Engine {
    // Must stay the first member: the initializers below look their functions up through it, and
    // members are initialized in the order of declaration.
    HMODULE module;
// Declares a pointer member with the name and type of the global function and fills it by looking
// up that name as text. The :: is needed because the member hides the function's name inside the
// struct.
#define ZW_ENGINE(name) decltype(&::name) name = zwtest::ProcAs<decltype(&::name)>(module, #name);
    ZW_ENGINE(FEmptyPath) ZW_ENGINE(FTextToPath) ZW_ENGINE(FDestroyPath) ZW_ENGINE(OpenArchive)
    ZW_ENGINE(CloseArchive) ZW_ENGINE(AZNewHClr) ZW_ENGINE(AZNewPClr) ZW_ENGINE(AZDisposePtr)
    ZW_ENGINE(AZDisposeHandle) ZW_ENGINE(RGet) ZW_ENGINE(RGetNamed) ZW_ENGINE(RSize) ZW_ENGINE(AZGetHandleSize)
    ZW_ENGINE(PToCStr) ZW_ENGINE(RevBL) ZW_ENGINE(TToStd) ZW_ENGINE(SecsToWin32FileTime) ZW_ENGINE(HObjListInsert)
#undef ZW_ENGINE
};

// The engine calls that one listing walk of the library makes, in its order.
bool ReplayListingWalk(const Engine& e, const std::string& library)
{
    // Handles that are not obtained stay null, which the cleanup at the end relies on.
    HostPath path = e.FEmptyPath(nullptr);
    HostHandle names = e.AZNewHClr(8);
    HostArchive archive = nullptr;
    // The chain stops at the first failure, so OpenArchive runs only with a converted path.
    bool ok = path && names && e.FTextToPath(library.c_str(), int32_t(library.size()), &path) == 0 &&
              e.OpenArchive(path, &archive, 0, 0, 0) == 0;
    // Nothing here fills the record; allocating and releasing it counts toward the time of the
    // walk.
    void* record = ok ? e.AZNewPClr(540) : nullptr;
    HostHandle directory = nullptr;
    if (record && e.RGet(archive, zwdbl::kTypeDirectory, 0, &directory) == 0) {
        auto block = static_cast<uint8_t*>(*directory);
        size_t size = size_t(e.AZGetHandleSize(directory));
        // The entry count is a big-endian number at offset 20, and the entries begin at offset 24.
        uint32_t count = zwdbl::ReadBE32(block + 20);
        size_t at = 24;
        // An entry has 32 fixed bytes and then the length byte of its name, so 33 bytes must
        // remain before it is read. The first one, at 24, needs a block of at least 57 bytes.
        for (uint32_t i = 0; i < count && at + 33 <= size; ++i) {
            uint8_t* entry = block + at;
            HostHandle contents = nullptr;
            // A length byte counts to 255 at most, and the terminator makes 256.
            char name[256];
            ok = ok && e.RGetNamed(archive, zwdbl::kTypeCompressed, entry + 32, &contents) == 0 &&
                 e.RSize(contents) >= 4;
            e.PToCStr(entry + 32, name);
            uint32_t flags, seconds;
            // Names vary in length, so a field may lie at any alignment; memcpy reads it without
            // assuming one. The bytes are then reversed in place before the value is used.
            std::memcpy(&flags, entry + 12, 4);
            std::memcpy(&seconds, entry + 24, 4);
            e.RevBL(&flags);
            e.RevBL(&seconds);
            e.TToStd(&seconds);
            FILETIME time;
            e.SecsToWin32FileTime(seconds, &time);
            e.HObjListInsert(names, entry + 32, 0x7fffffff);
            // The step to the next entry depends on the length of this entry's name.
            at += zwdbl::DirectoryEntrySize(entry[32]);
        }
    }
    // Each resource is tested by itself, so a walk that stopped halfway releases just what it had
    // obtained.
    if (record)
        e.AZDisposePtr(record);
    if (archive)
        e.CloseArchive(archive);
    if (path)
        e.FDestroyPath(&path);
    if (names)
        e.AZDisposeHandle(names);
    return ok;
}

struct Figures {
    // The engine figure is a part of the listing figure, not an addition to it.
    double listing, fill, fillIcons, engine; // microseconds per entry
};

} // namespace

int main()
{
    // Declared first and so destroyed last: the function pointers in engine and the view hosts
    // rely on the modules it loaded.
    ShellExtension shell;
    if (!shell.Module() || !shell.Engine()) {
        std::printf("ZWShellExt.dll did not load\n");
        return 1;
    }
    Engine engine{shell.Engine()};
    TempFolder temp("bench");
    const int sizes[2] = {1000, 10000};
    Figures figures[2] = {};
    for (int k = 0; k < 2; ++k) {
        int n = sizes[k];
        std::vector<FixtureEntry> entries;
        for (int i = 0; i < n; ++i) {
            char name[32];
            // 7919 shares no factor with 1000 or 10000, so each name occurs exactly once. For n =
            // 1000, i = 1 gives entry00919 and i = 2 gives entry00838.
            std::snprintf(name, sizeof name, "entry%05d.vi", (i * 7919) % n); // not in name order
            entries.push_back({name, std::string(64, 'x'), i % 10 == 0 ? 0x10u : 0u});
        }
        std::string library = temp / ("bench" + std::to_string(n) + ".zar");
        WriteArchive(library, entries);

        bool ok = true;
        // The listing and the double's share of it, taken in turns so that
        // both meet the same state of the machine.
        double listing = 1e30, walk = 1e30;
        for (int round = 0; round < 5; ++round) {
            listing = std::min(listing, Seconds(
                                            [&] {
                                                // The folder is opened and released inside the timed
                                                // work, so the figure covers a whole listing from
                                                // the path to the freed ids.
                                                ComPtr<IShellFolder> folder;
                                                ok = ok && shell.OpenFolder(library, folder);
                                                auto items = ListItems(folder.p, SHCONTF_FOLDERS | SHCONTF_NONFOLDERS);
                                                ok = ok && int(items.size()) == n;
                                                FreeItems(items);
                                            },
                                            1));
            walk = std::min(walk, Seconds([&] { ok = ok && ReplayListingWalk(engine, library); }, 1));
        }
        double fill[2] = {};
        const UINT modes[2] = {FVM_DETAILS, FVM_ICON};
        for (int m = 0; m < 2; ++m) {
            // Each view mode gets a host of its own, opened outside the timing; what is timed is
            // the refresh and the count, best of five.
            ViewHost host(shell);
            ok = ok && host.Open(library, modes[m]) == S_OK;
            fill[m] = Seconds([&] {
                host.view->Refresh();
                ok = ok && host.Count() == n;
            });
        }
        // One failure in any round ends the run before figures are printed for this size, because
        // times of incomplete work would mislead.
        if (!ok) {
            std::printf("%d entries: the listing failed\n", n);
            return 1;
        }
        // Seconds for the whole library become microseconds per entry: 0.02 s for 10,000 entries
        // is 2 us.
        figures[k] = {listing * 1e6 / n, fill[0] * 1e6 / n, fill[1] * 1e6 / n, walk * 1e6 / n};
        // The shares come from separate measurements. A listing of 4 us and a view fill of 10 us
        // print as 40%, with the other 60% put down to the control and the sort.
        std::printf("%6d entries, per entry: listing %6.2f us, of which the engine double %5.2f us (%2.0f%%); "
                    "view fill %6.2f us (large icons %6.2f us), of which the listing %2.0f%% and the list view "
                    "control and the sort the rest\n",
                    n, figures[k].listing, figures[k].engine, 100 * figures[k].engine / figures[k].listing,
                    figures[k].fill, figures[k].fillIcons, 100 * figures[k].listing / figures[k].fill);
    }
    // The factor 10 turns the ratio of times per entry into a ratio of total times: 2.0 us growing
    // to 2.4 us per entry is 12x. The goal is printed but not enforced; the exit code stays 0.
    std::printf("10x the entries cost, in time: listing %.1fx, view fill %.1fx (large icons %.1fx), "
                "engine double %.1fx (goal: at most 12x)\n",
                10 * figures[1].listing / figures[0].listing, 10 * figures[1].fill / figures[0].fill,
                10 * figures[1].fillIcons / figures[0].fillIcons, 10 * figures[1].engine / figures[0].engine);
    return 0;
}
