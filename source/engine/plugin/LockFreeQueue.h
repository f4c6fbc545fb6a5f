#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <utility>

// A bounded single-producer, single-consumer queue: one thread calls produce, one other thread
// calls consume. Neither side takes a lock, waits or allocates; the storage is part of the
// object. Elements come out in the order they went in.
//
// When the queue is full, produce refuses the element and returns false; the element is not
// stored and everything already queued stays as it was. The caller decides what that means.
//
// Element slots are reused. consume move-assigns the element into the caller's destination
// (for juce::String a swap: the slot takes over what the destination held), so a consumer that
// empties its destination between calls leaves empty slots behind, and the producer's next
// assignment frees nothing. With juce::String ids owned by longer-lived objects (parameter
// ids), the producer only ever touches reference counts.
template <typename Element, size_t Capacity>
class LockFreeQueue
{
public:
    static_assert (Capacity >= 1, "a queue holds at least one element");
    static constexpr size_t capacity = Capacity;

    LockFreeQueue() = default;

    // Producer thread only.
    bool produce (const Element& element) noexcept (noexcept (std::declval<Element&>() = element))
    {
        const auto tail = writeIndex.load (std::memory_order_relaxed);
        const auto next = increment (tail);
        if (next == readIndex.load (std::memory_order_acquire))
            return false;

        slots[tail] = element;
        writeIndex.store (next, std::memory_order_release);
        return true;
    }

    // Consumer thread only. Moves the oldest element into destination; false when empty.
    bool consume (Element& destination) noexcept (noexcept (std::declval<Element&>() = std::declval<Element&&>()))
    {
        const auto head = readIndex.load (std::memory_order_relaxed);
        if (head == writeIndex.load (std::memory_order_acquire))
            return false;

        destination = std::move (slots[head]);
        readIndex.store (increment (head), std::memory_order_release);
        return true;
    }

    // Either thread; exact only when the other side is idle.
    bool isEmpty() const noexcept
    {
        return readIndex.load (std::memory_order_acquire) == writeIndex.load (std::memory_order_acquire);
    }

private:
    // One slot stays free so that a full queue and an empty one differ.
    static constexpr size_t numSlots = Capacity + 1;

    static size_t increment (size_t index) noexcept { return index + 1 == numSlots ? 0 : index + 1; }

    std::array<Element, numSlots> slots {};
    alignas (64) std::atomic<size_t> writeIndex { 0 }; // written by the producer
    alignas (64) std::atomic<size_t> readIndex { 0 };  // written by the consumer

    LockFreeQueue (const LockFreeQueue&) = delete;
    LockFreeQueue& operator= (const LockFreeQueue&) = delete;
};
