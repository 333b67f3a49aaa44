// A heap for tests of the toolbox and the core: counts live blocks and
// refuses a chosen allocation.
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
