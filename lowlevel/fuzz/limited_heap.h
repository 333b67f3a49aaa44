// The toolbox's heap in the fuzz targets: it refuses blocks above a limit,
// standing for a heap that has run out, and the request that a target asks
// it to refuse, and tells whether it refused one.
#pragma once

#include <cstddef>

namespace limitedheap {

constexpr size_t kLimit = 256 * 1024;

// The next allocation or resize is refused.
void RefuseNext();
// Whether a request was refused since the last call; a refusal asked for
// and not used is dropped.
bool TakeRefusal();

} // namespace limitedheap
