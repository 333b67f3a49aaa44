// A heap for tests of the toolbox and the core: counts live blocks, refuses
// a chosen allocation, and moves every block that it resizes, filling the
// old one before it is freed.
#pragma once

namespace testheap {

// The nth allocation or growth from now on (1 = the next one) fails.
void FailNth(int nth);
void Reset();
int LiveBlocks();
int Allocations(); // allocation and resize calls since Reset

// Resets the heap's counters for one test.
struct Scope {
    Scope() { Reset(); }
    ~Scope() { Reset(); }
};

} // namespace testheap
