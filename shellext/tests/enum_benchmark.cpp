// Benchmark: enumerates fixture libraries of 1,000 and 10,000 entries
// through the folder, as Explorer does, and prints the time per entry.
#include "archive_fixture.h"
#include "shell_client.h"
#include "test_files.h"

#include <cstdio>

using namespace shelltest;

// Times one full listing of a library at two sizes, ten times apart, and compares the cost per
// entry. Each round builds its archive and opens the folder first, so the two counter readings
// enclose the listing alone. A failed open or a wrong item count ends the run with exit code 1,
// since a partial listing would give a meaningless time.
int main()
{
    ShellExtension shell;
    if (!shell.Module()) {
        std::printf("ZWShellExt.dll did not load\n");
        return 1;
    }
    TempFolder temp("bench");
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    double perEntry[2] = {};
    int sizes[2] = {1000, 10000};
    for (int k = 0; k < 2; ++k) {
        std::vector<FixtureEntry> entries;
        for (int i = 0; i < sizes[k]; ++i)
            entries.push_back({"entry" + std::to_string(i) + ".vi", std::string(64, 'x')});
        std::string library = temp / ("bench" + std::to_string(sizes[k]) + ".zar");
        WriteArchive(library, entries);
        ComPtr<IShellFolder> folder;
        if (!shell.OpenFolder(library, folder))
            return 1;
        LARGE_INTEGER start, end;
        QueryPerformanceCounter(&start);
        auto items = ListItems(folder.p, SHCONTF_FOLDERS | SHCONTF_NONFOLDERS);
        QueryPerformanceCounter(&end);
        if (int(items.size()) != sizes[k])
            return 1;
        FreeItems(items);
        double seconds = double(end.QuadPart - start.QuadPart) / double(frequency.QuadPart);
        // Microseconds per entry: 0.05 s for 1,000 entries gives 0.05 * 1e6 / 1000 = 50. Equal
        // values in both rounds make the final ratio 1.0.
        perEntry[k] = seconds * 1e6 / sizes[k];
        std::printf("%6d entries: %8.1f ms in all, %7.2f us per entry\n", sizes[k], seconds * 1e3, perEntry[k]);
    }
    std::printf("per-entry cost grows %.1f times from 1,000 to 10,000 entries "
                "(1.0 would be linear; the engine double looks resources up by a linear search)\n",
                perEntry[1] / perEntry[0]);
    return 0;
}
