#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>

// A short text (at most maxBytes - 1 UTF-8 bytes) written on one thread and read on others
// without a lock and without allocating on the writing side.
//
// Writers never wait: each write claims a free one of several slots by turning the slot's
// sequence number odd (busy), fills it and publishes it as current.
// Readers copy the current slot and accept the copy only if its sequence number did not
// change meanwhile, so a reader always receives a whole text, never a partly replaced one.
// The characters are stored in atomic words, so a concurrent copy is never a data race.
class SharedText
{
public:
    static constexpr size_t maxBytes = 64;

    SharedText() = default;

    void set (const juce::String& newText) noexcept { set (newText.toRawUTF8()); }

    void set (const char* utf8) noexcept
    {
        char bytes[maxBytes] = {};
        size_t n = 0;
        while (utf8 != nullptr && utf8[n] != 0 && n < maxBytes - 1)
            ++n;
        // never cut a multi-byte character in half: utf8[n] is the first byte left out
        if (n == maxBytes - 1)
            while (n > 0 && (static_cast<unsigned char> (utf8[n]) & 0xc0) == 0x80)
                --n;
        std::memcpy (bytes, utf8, n);

        // Claim a slot nobody is writing: its sequence number goes from even to odd (busy).
        uint32_t index, seq;
        for (;;)
        {
            index = nextSlot.fetch_add (1, std::memory_order_relaxed) % numSlots;
            seq = slots[index].sequence.load (std::memory_order_relaxed);
            if ((seq & 1u) == 0
                && slots[index].sequence.compare_exchange_strong (seq, seq + 1, std::memory_order_acquire,
                                                                   std::memory_order_relaxed))
                break;
        }
        auto& slot = slots[index];
        std::atomic_thread_fence (std::memory_order_release);
        for (size_t w = 0; w < numWords; ++w)
        {
            uint64_t word;
            std::memcpy (&word, bytes + w * sizeof (uint64_t), sizeof (uint64_t));
            slot.words[w].store (word, std::memory_order_relaxed);
        }
        slot.sequence.store (seq + 2, std::memory_order_release);           // even: complete
        current.store (index, std::memory_order_release);
    }

    // Copies the current text into dest (zero-terminated); never allocates.
    void copyTo (char (&dest)[maxBytes]) const noexcept
    {
        for (;;)
        {
            const auto& slot = slots[current.load (std::memory_order_acquire)];
            const auto before = slot.sequence.load (std::memory_order_acquire);
            if ((before & 1u) != 0)
                continue;
            for (size_t w = 0; w < numWords; ++w)
            {
                const auto word = slot.words[w].load (std::memory_order_relaxed);
                std::memcpy (dest + w * sizeof (uint64_t), &word, sizeof (uint64_t));
            }
            std::atomic_thread_fence (std::memory_order_acquire);
            if (slot.sequence.load (std::memory_order_relaxed) == before)
                break;
        }
        dest[maxBytes - 1] = 0;
    }

    juce::String get() const
    {
        char text[maxBytes];
        copyTo (text);
        return juce::String::fromUTF8 (text);
    }

    SharedText& operator= (const juce::String& newText) noexcept { set (newText); return *this; }
    operator juce::String() const { return get(); }

private:
    static constexpr size_t numSlots = 8;
    static constexpr size_t numWords = maxBytes / sizeof (uint64_t);

    struct Slot
    {
        std::atomic<uint32_t> sequence { 0 };
        std::array<std::atomic<uint64_t>, numWords> words {};
    };

    std::array<Slot, numSlots> slots {};
    std::atomic<uint32_t> nextSlot { 1 };
    std::atomic<uint32_t> current { 0 };

    JUCE_DECLARE_NON_COPYABLE (SharedText)
};
