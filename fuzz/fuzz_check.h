// What the fuzz targets share: a broken invariant ends the run as a finding.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(cond)                                                                  \
    do {                                                                                  \
        if (!(cond)) {                                                                    \
            std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #cond); \
            std::abort();                                                                 \
        }                                                                                 \
    } while (0)

// Whether a part (anything with data() and size() over bytes) lies inside
// a whole; an empty part always does.
template <typename Part, typename Whole>
bool LiesInside(const Part& part, const Whole& whole)
{
    auto p = reinterpret_cast<const unsigned char*>(part.data());
    auto w = reinterpret_cast<const unsigned char*>(whole.data());
    return part.size() == 0 || (p >= w && p + part.size() <= w + whole.size());
}
