// Each sort of the toolbox against the standard library's sort of the same
// kind, on the same random int32 items in the same run: the quick sort
// against std::sort (goal: within 1.5 times), the heap sort against
// std::make_heap + std::sort_heap (goal: within 1.2 times). The insertion
// sort is quadratic, so it runs on a smaller array against std::sort on the
// same. Each time is the best of five runs, taken in turns.
#include "toolbox.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

namespace {

using Items = std::vector<int32_t>;

constexpr int kRuns = 5;

double Seconds(LARGE_INTEGER from, LARGE_INTEGER to)
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return double(to.QuadPart - from.QuadPart) / double(frequency.QuadPart);
}

template <typename Sort>
double Time(const Items& data, Sort sort)
{
    Items items = data;
    LARGE_INTEGER from, to;
    QueryPerformanceCounter(&from);
    sort(items);
    QueryPerformanceCounter(&to);
    if (!std::is_sorted(items.begin(), items.end()))
        std::printf("  (not sorted!)\n");
    return Seconds(from, to);
}

Items RandomInts(size_t n)
{
    std::mt19937 rng(12345);
    Items v(n);
    for (auto& x : v)
        x = int32_t(rng());
    return v;
}

bool ByCompareInts(int32_t a, int32_t b) { return toolbox::CompareInts(&a, &b) < 0; }

void StdSort(Items& v) { std::sort(v.begin(), v.end()); }
void StdSortByCompareInts(Items& v) { std::sort(v.begin(), v.end(), ByCompareInts); }
void StdHeapSort(Items& v)
{
    std::make_heap(v.begin(), v.end());
    std::sort_heap(v.begin(), v.end());
}
void StdHeapSortByCompareInts(Items& v)
{
    std::make_heap(v.begin(), v.end(), ByCompareInts);
    std::sort_heap(v.begin(), v.end(), ByCompareInts);
}

using ToolboxSort = void (*)(void*, int32_t, int32_t, toolbox::CompareFn);

struct Comparison {
    const char* name;
    size_t items;
    ToolboxSort sort;
    const char* reference;
    void (*standard)(Items&);
    void (*standardByCompareInts)(Items&);
    double goal; // ratio to the standard sort; 0: none
};

void Compare(const Comparison& c)
{
    const Items data = RandomInts(c.items);
    double standard = 1e9, byCompareInts = 1e9, ours = 1e9;
    // The three take turns, so that a change in the machine's load meets them alike.
    for (int run = 0; run < kRuns; ++run) {
        standard = std::min(standard, Time(data, c.standard));
        byCompareInts = std::min(byCompareInts, Time(data, c.standardByCompareInts));
        ours = std::min(ours, Time(data, [&](Items& v) {
            c.sort(v.data(), int32_t(v.size()), 4, toolbox::CompareInts);
        }));
    }
    std::printf("%-9s %8zu items: %8.4f s; %s %8.4f s (ratio %.2f", c.name, c.items, ours, c.reference, standard,
                ours / standard);
    if (c.goal > 0)
        std::printf(", goal %.1f: %s", c.goal, ours / standard <= c.goal ? "met" : "NOT MET");
    std::printf("), the same through CompareInts %8.4f s (ratio %.2f)\n", byCompareInts, ours / byCompareInts);
}

} // namespace

int main()
{
    const Comparison comparisons[] = {
        {"quick", 1000000, toolbox::ArrayQuickSort, "std::sort", StdSort, StdSortByCompareInts, 1.5},
        {"heap", 1000000, toolbox::ArrayHeapSort, "std::make_heap + std::sort_heap", StdHeapSort,
         StdHeapSortByCompareInts, 1.2},
        {"insertion", 20000, toolbox::ArrayInsertionSort, "std::sort", StdSort, StdSortByCompareInts, 0},
    };
    for (const Comparison& c : comparisons)
        Compare(c);
    std::printf("Comparing and moving the items dominates every run; the data are made and copied outside\n"
                "the timed part. The toolbox sorts call CompareInts inline for int32 items; the last column\n"
                "shows the standard sort calling CompareInts through a function pointer.\n");
    return 0;
}
