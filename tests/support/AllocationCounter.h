#pragma once

#include <cstddef>

// Counts heap allocations made by the current thread while an instance is alive: operator new
// and the C family (malloc, calloc, realloc, aligned_alloc, memalign, posix_memalign), which the
// test binary replaces in tests/support/AllocationCounter.cpp. Only allocations on the thread that
// created the counter are counted.
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter() noexcept;
    ~ScopedAllocationCounter();

    std::size_t count() const noexcept;

    ScopedAllocationCounter (const ScopedAllocationCounter&) = delete;
    ScopedAllocationCounter& operator= (const ScopedAllocationCounter&) = delete;
};
