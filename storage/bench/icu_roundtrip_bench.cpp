// Benchmark: 100,000 round trips of a 64-character text through AnsiToWide
// and WideToAnsi, beside ICU's own ucnv_toUChars and ucnv_fromUChars on the
// same text in the same run (goal: within 1.5 times ICU's time).
// Finds ICU through "icuDir", else in the icu folder beside the program.
#include "AnsiToWide.h"
#include "WideToAnsi.h"
#include "icu.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace qx::vrk::osdep;

namespace {

constexpr int kRounds = 100000;
const char kText[] = "Measurement 42: caf\xE9 \xE0 la cr\xE8me, na\xEFve r\xE9sum\xE9 -- \xA9 Zorwell 7.1 k";
static_assert(sizeof kText - 1 == 64, "the text has 64 characters");

double Seconds(LARGE_INTEGER from, LARGE_INTEGER to)
{
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return double(to.QuadPart - from.QuadPart) / double(f.QuadPart);
}

template <typename F>
double Time(F f)
{
    LARGE_INTEGER a, b;
    QueryPerformanceCounter(&a);
    for (int i = 0; i < kRounds; ++i)
        f();
    QueryPerformanceCounter(&b);
    return Seconds(a, b);
}

} // namespace

int main()
{
    char dir[MAX_PATH];
    GetModuleFileNameA(nullptr, dir, MAX_PATH);
    *std::strrchr(dir, '\\') = 0;
    SetDllDirectoryA((std::string(dir) + "\\icu").c_str());

    const char* first = kText;
    const char* last = kText + 64;
    bool ok = true;
    // Loading ICU and making the tables is not part of the measurement.
    std::free(WideToAnsi(L"x", L"x" + 1, ""));
    std::free(AnsiToWide(first, first + 1, ""));
    double ours = Time([&] {
        wchar_t* wide = AnsiToWide(first, last, "");
        char* narrow = WideToAnsi(wide, wide + 64, "");
        ok = ok && std::memcmp(narrow, kText, 65) == 0;
        std::free(narrow);
        std::free(wide);
    });

    IcuApi icu;
    UErrorCode status = 0;
    wchar_t wide[65];
    char narrow[129];
    // ICU alone, a converter opened for each conversion as ours does.
    double icuOpening = Time([&] {
        UConverter* c = icu.ucnv_open(nullptr, &status);
        icu.ucnv_toUChars(c, wide, 65, first, 64, &status);
        icu.ucnv_close(c);
        c = icu.ucnv_open(nullptr, &status);
        icu.ucnv_fromUChars(c, narrow, 129, wide, 64, &status);
        icu.ucnv_close(c);
    });
    // ICU alone, one converter kept open.
    UConverter* kept = icu.ucnv_open(nullptr, &status);
    double icuKept = Time([&] {
        icu.ucnv_toUChars(kept, wide, 65, first, 64, &status);
        icu.ucnv_fromUChars(kept, narrow, 129, wide, 64, &status);
    });
    // ICU alone, one converter kept open, each result in a new buffer as
    // ours returns it.
    double icuKeptNew = Time([&] {
        auto* w = static_cast<wchar_t*>(std::malloc(65 * sizeof(wchar_t)));
        int32_t n = icu.ucnv_toUChars(kept, w, 64, first, 64, &status);
        w[n] = 0;
        auto* m = static_cast<char*>(std::malloc(129));
        n = icu.ucnv_fromUChars(kept, m, 128, w, 64, &status);
        m[n] = 0;
        std::free(m);
        std::free(w);
    });
    icu.ucnv_close(kept);
    ok = ok && status <= 0 && std::memcmp(narrow, kText, 65) == 0;

    std::printf("%d round trips of a 64-character text (code page %u)\n", kRounds, GetACP());
    std::printf("AnsiToWide + WideToAnsi:                  %8.3f s\n", ours);
    std::printf("ucnv_toUChars + ucnv_fromUChars, opening: %8.3f s  (ours: %.2fx)\n", icuOpening, ours / icuOpening);
    std::printf("ucnv_toUChars + ucnv_fromUChars, kept:    %8.3f s  (ours: %.2fx)\n", icuKept, ours / icuKept);
    std::printf("the same, kept, into new buffers:         %8.3f s  (ours: %.2fx)\n", icuKeptNew, ours / icuKeptNew);
    std::printf("results %s\n", ok ? "equal" : "DIFFER");
    return ok ? 0 : 1;
}
