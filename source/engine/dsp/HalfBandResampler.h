#pragma once

#include <cstddef>
#include <immintrin.h>

// Two-times up- and down-sampling by a polyphase IIR half-band filter:
//     H (z) = 0.5 · (A0 (z²) + z⁻¹ · A1 (z²))
// where A0 and A1 are cascades of first-order all-pass sections (a + z⁻¹) / (1 + a·z⁻¹) running
// at the low rate, A0 with the even-indexed and A1 with the odd-indexed coefficients of
// HalfBandDesigner. DC gain is 1 in both directions. Audio thread only, apart from setCoefficients.

namespace halfband
{
    // One branch of numSections cascaded all-pass sections. memory[i] is the previous input of
    // section i; memory[numSections] the previous output of the last one (each section's
    // previous output is the next one's previous input).
    template <int numSections>
    struct AllPassChain
    {
        float process (float x) noexcept
        {
            for (size_t i = 0; i < static_cast<size_t> (numSections); ++i)
            {
                const float y = coefficient[i] * (x - memory[i + 1]) + memory[i];
                memory[i] = x;
                x = y;
            }
            memory[numSections] = x;
            return x;
        }

        void setCoefficient (size_t index, double value) noexcept { coefficient[index] = static_cast<float> (value); }

        void clear() noexcept
        {
            for (auto& m : memory)
                m = 0.0f;
        }

        float coefficient[static_cast<size_t> (numSections)] {};
        float memory[static_cast<size_t> (numSections) + 1] {};
    };

    template <>
    struct AllPassChain<0>
    {
        float process (float x) noexcept { return x; }
        void setCoefficient (size_t, double) noexcept {}
        void clear() noexcept {}
    };

    // Even-indexed coefficients go to the first branch, odd-indexed ones to the second.
    template <typename EvenChain, typename OddChain>
    void assignCoefficients (EvenChain& even, OddChain& odd, const double* coefficients, int count) noexcept
    {
        for (size_t i = 0; i < static_cast<size_t> (count); ++i)
        {
            if ((i & 1) == 0)
                even.setCoefficient (i / 2, coefficients[i]);
            else
                odd.setCoefficient (i / 2, coefficients[i]);
        }
    }
} // namespace halfband

// One sample in, two out (in time order). Each output has unity pass-band gain.
template <int numCoefficients>
class Upsampler2x
{
public:
    static_assert (numCoefficients > 0, "a half-band stage needs at least one coefficient");

    void setCoefficients (const double* coefficients) noexcept
    {
        halfband::assignCoefficients (even, odd, coefficients, numCoefficients);
    }

    void processSample (float& out0, float& out1, float input) noexcept
    {
        out0 = even.process (input);
        out1 = odd.process (input);
    }

    void clear() noexcept
    {
        even.clear();
        odd.clear();
    }

private:
    halfband::AllPassChain<(numCoefficients + 1) / 2> even;
    halfband::AllPassChain<numCoefficients / 2> odd;
};

// Two samples in (in[0] the earlier), one out.
template <int numCoefficients>
class Downsampler2x
{
public:
    static_assert (numCoefficients > 0, "a half-band stage needs at least one coefficient");

    void setCoefficients (const double* coefficients) noexcept
    {
        halfband::assignCoefficients (even, odd, coefficients, numCoefficients);
    }

    float processSample (const float* in) noexcept
    {
        const float a = even.process (in[1]);
        const float b = odd.process (in[0]);
        return 0.5f * (a + b);
    }

    void clear() noexcept
    {
        even.clear();
        odd.clear();
    }

private:
    halfband::AllPassChain<(numCoefficients + 1) / 2> even;
    halfband::AllPassChain<numCoefficients / 2> odd;
};

// A left and a right stage of the same design in one SSE register: the lanes hold the even
// branch's left and right and the odd branch's left and right, each lane with its branch's
// coefficients, so both branches of both channels run in one cascade. Every lane computes exactly
// what the float stages compute. For designs with an even number of coefficients (the two branches
// then have the same number of sections). Audio thread only.
namespace halfband
{
    template <int numSections>
    struct PackedAllPassChain
    {
        // x: (even left, even right, odd left, odd right).
        __m128 process (__m128 x) noexcept
        {
            for (size_t i = 0; i < static_cast<size_t> (numSections); ++i)
            {
                const __m128 y = coefficient[i] * (x - memory[i + 1]) + memory[i];
                memory[i] = x;
                x = y;
            }
            memory[numSections] = x;
            return x;
        }

        // Even-indexed coefficients to the even lanes, odd-indexed ones to the odd lanes.
        void setCoefficients (const double* coefficients) noexcept
        {
            for (size_t i = 0; i < static_cast<size_t> (numSections); ++i)
            {
                const auto even = static_cast<float> (coefficients[2 * i]);
                const auto odd = static_cast<float> (coefficients[2 * i + 1]);
                coefficient[i] = _mm_setr_ps (even, even, odd, odd);
            }
        }

        void clear() noexcept
        {
            for (auto& m : memory)
                m = _mm_setzero_ps();
        }

        __m128 coefficient[static_cast<size_t> (numSections)] {};
        __m128 memory[static_cast<size_t> (numSections) + 1] {};
    };

    // (l0, l1, h0, h1) to (l0, l1, l0, l1) and (h0, h1, h0, h1).
    inline __m128 lowPair (__m128 v) noexcept { return _mm_movelh_ps (v, v); }
    inline __m128 highPair (__m128 v) noexcept { return _mm_movehl_ps (v, v); }
} // namespace halfband

template <int numCoefficients>
class Upsampler2xPair
{
public:
    static_assert (numCoefficients > 0 && numCoefficients % 2 == 0, "the paired stages need an even coefficient count");

    void setCoefficients (const double* coefficients) noexcept { chain.setCoefficients (coefficients); }

    // input in the lanes (left, right, left, right); the outputs in the same lanes.
    void processSample (__m128& out0, __m128& out1, __m128 input) noexcept
    {
        const __m128 y = chain.process (input);
        out0 = halfband::lowPair (y);
        out1 = halfband::highPair (y);
    }

    void clear() noexcept { chain.clear(); }

private:
    halfband::PackedAllPassChain<numCoefficients / 2> chain;
};

template <int numCoefficients>
class Downsampler2xPair
{
public:
    static_assert (numCoefficients > 0 && numCoefficients % 2 == 0, "the paired stages need an even coefficient count");

    void setCoefficients (const double* coefficients) noexcept { chain.setCoefficients (coefficients); }

    // in0 is the earlier, in1 the later sample of each channel's pair, in the lanes (left, right,
    // left, right); the output in the same lanes.
    __m128 processSample (__m128 in0, __m128 in1) noexcept
    {
        const __m128 y = chain.process (_mm_movelh_ps (in1, in0));
        const __m128 a = halfband::lowPair (y);
        const __m128 b = halfband::highPair (y);
        return 0.5f * (a + b);
    }

    void clear() noexcept { chain.clear(); }

private:
    halfband::PackedAllPassChain<numCoefficients / 2> chain;
};
