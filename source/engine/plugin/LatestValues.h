#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

// The newest value of each of up to 32 numbered values, handed from the threads that set them
// to one thread that takes them. A value set again before it was taken replaces the older one:
// nothing is ever refused, and the taker always ends up with the newest value of every number.
// For one number, the values taken follow the order in which they were set (a value may be
// taken twice, never an older one after a newer one). Neither side takes a lock, waits or
// allocates; the storage is part of the object.
template <size_t Count>
class LatestValues
{
public:
    static_assert (Count >= 1 && Count <= 32, "one bit of the mask per value");
    static constexpr size_t count = Count;

    LatestValues() = default;

    // Any thread. Indices at or beyond Count are ignored.
    void set (size_t index, float value) noexcept
    {
        if (index >= Count)
            return;
        values[index].store (value, std::memory_order_relaxed);
        // Publishes the value with the bit: a taker that sees the bit sees this value or a newer one.
        changed.fetch_or (std::uint32_t (1) << index, std::memory_order_release);
    }

    // The taking thread only: calls take (index, value) once for every number set since the last
    // call, in ascending order of index, with its newest value.
    template <typename Take>
    void takeChanged (Take&& take)
    {
        auto mask = changed.exchange (0, std::memory_order_acquire);
        while (mask != 0)
        {
            const auto index = static_cast<size_t> (__builtin_ctz (mask));
            mask &= mask - 1;
            take (index, values[index].load (std::memory_order_relaxed));
        }
    }

    // Any thread; exact only while nobody sets or takes.
    bool hasChanged() const noexcept { return changed.load (std::memory_order_acquire) != 0; }

private:
    std::array<std::atomic<float>, Count> values {};
    std::atomic<std::uint32_t> changed { 0 };

    static_assert (std::atomic<float>::is_always_lock_free && std::atomic<std::uint32_t>::is_always_lock_free);

    LatestValues (const LatestValues&) = delete;
    LatestValues& operator= (const LatestValues&) = delete;
};
