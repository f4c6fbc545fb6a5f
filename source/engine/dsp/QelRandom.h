#pragma once

#include <atomic>
#include <cstdint>

// The program's tiny random generator: a 32-bit state multiplied by 16807 at every draw with
// two's-complement wrap-around (no modulus). Each user holds its own state, so no two blocks
// and no two instances share a sequence.
//
// Threading: the state is a relaxed atomic so that the parameter mapping may reset an LFO's
// seed from any thread while the audio thread draws (a single 32-bit store, no ordering
// implied). On x86 the relaxed loads and stores are plain moves.
class QelRandom
{
public:
    explicit QelRandom (std::int32_t initialSeed = 1) noexcept
        : state (static_cast<std::uint32_t> (initialSeed))
    {
    }

    QelRandom (const QelRandom& other) noexcept
        : state (other.state.load (std::memory_order_relaxed))
    {
    }

    QelRandom& operator= (const QelRandom& other) noexcept
    {
        state.store (other.state.load (std::memory_order_relaxed), std::memory_order_relaxed);
        return *this;
    }

    // Any thread.
    void reset (std::int32_t newSeed) noexcept
    {
        state.store (static_cast<std::uint32_t> (newSeed), std::memory_order_relaxed);
    }

    std::int32_t get() const noexcept
    {
        return static_cast<std::int32_t> (state.load (std::memory_order_relaxed));
    }

    // Advances the state and returns the new value as a signed 32-bit integer.
    std::int32_t next() noexcept
    {
        const std::uint32_t s = state.load (std::memory_order_relaxed) * 16807u;
        state.store (s, std::memory_order_relaxed);
        return static_cast<std::int32_t> (s);
    }

    // Draws and returns the signed state times 2^-31: -1 to below 1.
    float nextBipolar() noexcept { return static_cast<float> (next()) * twoToMinus31; }

    // Draws and returns the state with its sign bit cleared times 2^-31: 0 to 1 (the float
    // conversion may round the largest states up to exactly 1).
    float nextUnipolar() noexcept
    {
        return static_cast<float> (static_cast<std::uint32_t> (next()) & 0x7fffffffu) * twoToMinus31;
    }

    static constexpr float twoToMinus31 = 4.656612873077393e-10f;

private:
    std::atomic<std::uint32_t> state;
};
