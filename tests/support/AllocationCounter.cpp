#include "support/AllocationCounter.h"

#include <cerrno>
#include <cstdlib>
#include <new>

// The one replacement of the global allocation functions in the test binary: the C allocation
// family as well as operator new, because the framework's HeapBlock, Array and MemoryBlock
// allocate through malloc and realloc. Counting is per thread and only while a
// ScopedAllocationCounter is alive on that thread.
//
// The C functions forward to glibc's own entry points, so every block still comes from and goes
// back to the one system allocator. operator new goes through malloc and is counted there, once.
extern "C"
{
    void* __libc_malloc (std::size_t size);
    void* __libc_calloc (std::size_t count, std::size_t size);
    void* __libc_realloc (void* p, std::size_t size);
    void* __libc_memalign (std::size_t alignment, std::size_t size);
    void __libc_free (void* p);
}

namespace
{
    // Constant-initialised, so reading them inside malloc never allocates.
    thread_local bool counting = false;
    thread_local std::size_t allocations = 0;

    inline void countOne() noexcept
    {
        if (counting)
            ++allocations;
    }

    void* allocate (std::size_t size)
    {
        if (auto* p = std::malloc (size == 0 ? 1 : size))
            return p;
        throw std::bad_alloc();
    }

    void* allocateAligned (std::size_t size, std::align_val_t alignment)
    {
        const auto a = static_cast<std::size_t> (alignment);
        if (auto* p = std::aligned_alloc (a, (size + a - 1) / a * a))
            return p;
        throw std::bad_alloc();
    }
}

extern "C"
{
    void* malloc (std::size_t size) noexcept
    {
        countOne();
        return __libc_malloc (size);
    }

    void* calloc (std::size_t count, std::size_t size) noexcept
    {
        countOne();
        return __libc_calloc (count, size);
    }

    // Counted whatever it does: a realloc may move the block, so it never belongs on the audio
    // thread.
    void* realloc (void* p, std::size_t size) noexcept
    {
        countOne();
        return __libc_realloc (p, size);
    }

    void* aligned_alloc (std::size_t alignment, std::size_t size) noexcept
    {
        countOne();
        return __libc_memalign (alignment, size);
    }

    void* memalign (std::size_t alignment, std::size_t size) noexcept
    {
        countOne();
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, std::size_t alignment, std::size_t size) noexcept
    {
        countOne();
        if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
            return EINVAL;
        auto* p = __libc_memalign (alignment, size);
        if (p == nullptr)
            return ENOMEM;
        *result = p;
        return 0;
    }

    void free (void* p) noexcept { __libc_free (p); }
}

ScopedAllocationCounter::ScopedAllocationCounter() noexcept
{
    allocations = 0;
    counting = true;
}

ScopedAllocationCounter::~ScopedAllocationCounter() { counting = false; }

std::size_t ScopedAllocationCounter::count() const noexcept { return allocations; }

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }

void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
