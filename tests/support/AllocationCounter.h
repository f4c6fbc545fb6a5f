#pragma once

#include <cstddef>

// Counts heap allocations made by the current thread while an instance is alive. The test
// binary replaces the global operator new (tests/unit/AllocationCounter.cpp) to feed it; only
// allocations on the thread that created the counter are counted.
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter() noexcept;
    ~ScopedAllocationCounter();

    std::size_t count() const noexcept;

    ScopedAllocationCounter (const ScopedAllocationCounter&) = delete;
    ScopedAllocationCounter& operator= (const ScopedAllocationCounter&) = delete;
};
