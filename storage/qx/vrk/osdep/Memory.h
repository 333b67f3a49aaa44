// Allocation for the core strings, on the allocator library. A null result
// of allocate, or of reallocate to a size other than 0, throws BadAllocation.
#pragma once

#include <cstddef>
#include <new>

namespace qx::vrk {

// std::bad_alloc with the text the core reports.
class BadAllocation : public std::bad_alloc {
public:
    const char* what() const noexcept override { return "bad allocation"; }
};

void* Allocate(std::size_t size);
void* Reallocate(void* block, std::size_t size);
void Free(void* block) noexcept;

} // namespace qx::vrk
