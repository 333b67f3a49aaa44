// Each sort of the toolbox against std::sort on random int32 items; prints
// the time ratios (goal: within 1.5 times std::sort). The insertion sort is
// quadratic, so it runs on a smaller array against std::sort on the same.
#include "toolbox.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

namespace {

double Seconds(LARGE_INTEGER from, LARGE_INTEGER to)
{
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    return double(to.QuadPart - from.QuadPart) / double(frequency.QuadPart);
}

template <typename Sort>
double Time(std::vector<int32_t> data, Sort sort)
{
    LARGE_INTEGER from, to;
    QueryPerformanceCounter(&from);
    sort(data);
    QueryPerformanceCounter(&to);
    if (!std::is_sorted(data.begin(), data.end()))
        std::printf("  (not sorted!)\n");
    return Seconds(from, to);
}

std::vector<int32_t> RandomInts(size_t n)
{
    std::mt19937 rng(12345);
    std::vector<int32_t> v(n);
    for (auto& x : v)
        x = int32_t(rng());
    return v;
}

void Compare(const char* name, size_t n, void (*sort)(void*, int32_t, int32_t, toolbox::CompareFn))
{
    std::vector<int32_t> data = RandomInts(n);
    double reference = Time(data, [](std::vector<int32_t>& v) { std::sort(v.begin(), v.end()); });
    double sameCompare = Time(data, [](std::vector<int32_t>& v) {
        std::sort(v.begin(), v.end(), [](int32_t a, int32_t b) { return toolbox::CompareInts(&a, &b) < 0; });
    });
    double ours = Time(data, [sort](std::vector<int32_t>& v) { sort(v.data(), int32_t(v.size()), 4, toolbox::CompareInts); });
    std::printf("%-10s %8zu items: %8.4f s, std::sort %8.4f s (ratio %.2f), std::sort with CompareInts %8.4f s (ratio %.2f)\n",
                name, n, ours, reference, ours / reference, sameCompare, ours / sameCompare);
}

} // namespace

int main()
{
    Compare("quick", 1000000, toolbox::ArrayQuickSort);
    Compare("heap", 1000000, toolbox::ArrayHeapSort);
    Compare("insertion", 20000, toolbox::ArrayInsertionSort);
    return 0;
}
