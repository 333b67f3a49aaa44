// What the fuzz targets share: a broken invariant ends the run as a finding.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#define FUZZ_CHECK(cond)                                                                  \
    do {                                                                                  \
        if (!(cond)) {                                                                    \
            std::fprintf(stderr, "%s:%d: invariant broken: %s\n", __FILE__, __LINE__, #cond); \
            std::abort();                                                                 \
        }                                                                                 \
    } while (0)

// The input as a text: up to its first NUL, at most max characters.
inline std::string_view InputText(const uint8_t* data, size_t size, size_t max = std::string_view::npos)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);
    return text.substr(0, std::min(text.find('\0'), max));
}

// Whether a part (anything with data() and size() over bytes) lies inside
// a whole; an empty part always does.
template <typename Part, typename Whole>
bool LiesInside(const Part& part, const Whole& whole)
{
    auto p = reinterpret_cast<const unsigned char*>(part.data());
    auto w = reinterpret_cast<const unsigned char*>(whole.data());
    return part.size() == 0 || (p >= w && p + part.size() <= w + whole.size());
}
