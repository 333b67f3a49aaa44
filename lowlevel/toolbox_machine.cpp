// Machine-level routines of the toolbox: the FPU control word, truncation
// on the FPU, and byte moves and fills in units of 1, 2 and 4 bytes.
#include "toolbox.h"

#include <cstring>

namespace toolbox {
namespace {

constexpr uint16_t kRoundTowardZero = 0x0C00;
constexpr uint16_t kPrecision64 = 0x0300;

// Copies count bytes forwards: single bytes up to a 4-byte boundary of the
// destination, then 4-byte words, then the remaining 2 and 1 bytes.
void CopyForwards(const unsigned char* s, unsigned char* d, uint32_t count)
{
    while (count && reinterpret_cast<uintptr_t>(d) % 4) {
        *d++ = *s++;
        --count;
    }
    for (; count >= 4; count -= 4, s += 4, d += 4) {
        uint32_t w;
        std::memcpy(&w, s, 4);
        std::memcpy(d, &w, 4);
    }
    if (count >= 2) {
        uint16_t w;
        std::memcpy(&w, s, 2);
        std::memcpy(d, &w, 2);
        s += 2, d += 2, count -= 2;
    }
    if (count)
        *d = *s;
}

// The same from the end down, for a destination that overlaps the source
// from above.
void CopyBackwards(const unsigned char* s, unsigned char* d, uint32_t count)
{
    s += count, d += count;
    while (count && reinterpret_cast<uintptr_t>(d) % 4) {
        *--d = *--s;
        --count;
    }
    for (; count >= 4; count -= 4) {
        s -= 4, d -= 4;
        uint32_t w;
        std::memcpy(&w, s, 4);
        std::memcpy(d, &w, 4);
    }
    if (count >= 2) {
        s -= 2, d -= 2, count -= 2;
        uint16_t w;
        std::memcpy(&w, s, 2);
        std::memcpy(d, &w, 2);
    }
    if (count)
        *--d = *--s;
}

} // namespace

double TruncateToInteger(double value)
{
    uint16_t saved = GetFpuControlWord();
    uint16_t truncating = uint16_t(saved | kRoundTowardZero | kPrecision64);
    long double x = value;
    asm volatile("fldcw %1\n\tfrndint\n\tfldcw %2" : "+t"(x) : "m"(truncating), "m"(saved));
    return double(x);
}

uint16_t GetFpuControlWord()
{
    uint16_t word;
    asm volatile("fnstcw %0" : "=m"(word));
    return word;
}

void SetFpuControlWord(uint16_t word)
{
    asm volatile("fldcw %0" : : "m"(word));
}

void MoveBytes(const void* source, void* destination, uint32_t count)
{
    auto* s = static_cast<const unsigned char*>(source);
    auto* d = static_cast<unsigned char*>(destination);
    if (d >= s && uintptr_t(d - s) < count)
        CopyBackwards(s, d, count);
    else
        CopyForwards(s, d, count);
}

void ZeroFill(void* destination, uint32_t count)
{
    auto* d = static_cast<unsigned char*>(destination);
    while (count && reinterpret_cast<uintptr_t>(d) % 4) {
        *d++ = 0;
        --count;
    }
    for (; count >= 4; count -= 4, d += 4)
        std::memset(d, 0, 4);
    if (count >= 2) {
        std::memset(d, 0, 2);
        d += 2, count -= 2;
    }
    if (count)
        *d = 0;
}

} // namespace toolbox
