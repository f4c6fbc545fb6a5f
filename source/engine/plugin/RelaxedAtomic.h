#pragma once

#include <atomic>

// A single 32-bit (or smaller) value shared between threads without a lock, where every reader
// is content with whatever value it finds: engine settings written by parameter changes on any
// thread and read per sample, and meter values written per sample and read by editor timers.
// Loads and stores are relaxed, so on x86 they cost the same as plain ones; no ordering with
// other values is implied.
template <typename Type>
class RelaxedAtomic
{
public:
    static_assert (sizeof (Type) <= 4, "one 32-bit value at most");

    constexpr RelaxedAtomic (Type initialValue = Type {}) noexcept : value (initialValue) {}

    Type load() const noexcept { return value.load (std::memory_order_relaxed); }
    void store (Type newValue) noexcept { value.store (newValue, std::memory_order_relaxed); }

    operator Type() const noexcept { return load(); }
    RelaxedAtomic& operator= (Type newValue) noexcept
    {
        store (newValue);
        return *this;
    }

    RelaxedAtomic (const RelaxedAtomic&) = delete;
    RelaxedAtomic& operator= (const RelaxedAtomic&) = delete;

private:
    std::atomic<Type> value;
    static_assert (std::atomic<Type>::is_always_lock_free, "shared without a lock");
};
