// Converts a 1000 x 1000 complex matrix each way and prints the times beside
// a plain copy of the same bytes; the goal is within 3 times the copy.
// This executable is the engine; the package is the package double.
#include "NumraTypes.h"
#include "numra_double.h"
#include "zwrt_api.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int kSide = 1000;
constexpr int kRuns = 7;
constexpr size_t kBytes = size_t(kSide) * kSide * 16;

double Seconds()
{
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return double(now.QuadPart) / double(frequency.QuadPart);
}

// The best of several runs, in milliseconds; prepare runs untimed first.
double Best(const std::function<void()>& prepare, const std::function<void()>& work)
{
    double best = 1e30;
    for (int run = 0; run < kRuns; ++run) {
        prepare();
        double start = Seconds();
        work();
        best = std::min(best, (Seconds() - start) * 1000);
    }
    return best;
}

const short* ComplexMatrixTd()
{
    short** tds;
    char** names;
    int count;
    getNumraTypeList(&tds, &names, &count);
    return tds[5];
}

} // namespace

int main()
{
    numradbl::Package package;
    package.SetPoison(false);
    const _NumraAPI* api = package.ApiAs<_NumraAPI>();
    const short* td = ComplexMatrixTd();

    HostHandle source = DSNewHandle(int32_t(8 + kBytes));
    int32_t dims[2] = {kSide, kSide};
    std::memcpy(*source, dims, 8);
    double* elements = reinterpret_cast<double*>(static_cast<char*>(*source) + 8);
    for (size_t i = 0; i < size_t(kSide) * kSide * 2; ++i)
        elements[i] = double(i % 977) * 0.5;

    std::vector<char> copy(kBytes);
    double copyMs = Best([] {}, [&] { std::memcpy(copy.data(), elements, kBytes); });
    // The conversion to the package fills memory that the package has just
    // allocated; so does this copy.
    std::unique_ptr<char[]> fresh;
    double freshCopyMs = Best([&] { fresh.reset(); }, [&] {
        fresh.reset(new char[kBytes]);
        std::memcpy(fresh.get(), elements, kBytes);
    });

    et_matrix* matrix = nullptr;
    double toNumraMs = Best([&] { package.Clear(); }, [&] {
        matrix = ZWToNumraMatrix(td, reinterpret_cast<const char*>(&source), api);
    });
    if (!matrix) {
        std::printf("conversion to the package failed\n");
        return 1;
    }
    HostHandle target = DSNewHandle(int32_t(8 + kBytes));
    int ok = 1;
    double toZwMs = Best([] {}, [&] {
        ok &= NumraToZWMatrix(td, reinterpret_cast<const char*>(&target), matrix);
    });
    if (!ok || std::memcmp(*target, *source, 8 + kBytes) != 0) {
        std::printf("conversion back failed\n");
        return 1;
    }

    std::printf("1000 x 1000 complex matrix, best of %d runs\n", kRuns);
    std::printf("  plain copy of %zu bytes into existing memory: %8.2f ms\n", kBytes, copyMs);
    std::printf("  plain copy of %zu bytes into new memory:      %8.2f ms\n", kBytes, freshCopyMs);
    std::printf("  Zorwell -> package (new package matrix):        %8.2f ms (%.2f x the copy into new memory, "
                "%.2f x the copy into existing memory)\n",
                toNumraMs, toNumraMs / freshCopyMs, toNumraMs / copyMs);
    std::printf("  package -> Zorwell (existing handle):           %8.2f ms (%.2f x the copy into existing memory)\n",
                toZwMs, toZwMs / copyMs);
    bool withinGoal = toNumraMs <= 3 * freshCopyMs && toZwMs <= 3 * copyMs;
    std::printf("  goal (within 3 x the copy): %s\n", withinGoal ? "met" : "missed");
    return 0;
}
