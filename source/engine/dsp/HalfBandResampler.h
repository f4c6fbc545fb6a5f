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

// A left and a right stage of the same design whose states sit side by side in SSE registers
// (lanes left, right, left, right), so that a stereo pair is filtered together; every lane
// computes exactly what the float stages compute. Audio thread only.
namespace halfband
{
    template <int numSections>
    struct AllPassChainPair
    {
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

        void setCoefficient (size_t index, double value) noexcept { coefficient[index] = static_cast<float> (value); }

        void clear() noexcept
        {
            for (auto& m : memory)
                m = _mm_setzero_ps();
        }

        float coefficient[static_cast<size_t> (numSections)] {};
        __m128 memory[static_cast<size_t> (numSections) + 1] {};
    };

    template <>
    struct AllPassChainPair<0>
    {
        __m128 process (__m128 x) noexcept { return x; }
        void setCoefficient (size_t, double) noexcept {}
        void clear() noexcept {}
    };
} // namespace halfband

template <int numCoefficients>
class Upsampler2xPair
{
public:
    void setCoefficients (const double* coefficients) noexcept
    {
        halfband::assignCoefficients (even, odd, coefficients, numCoefficients);
    }

    void processSample (__m128& out0, __m128& out1, __m128 input) noexcept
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
    halfband::AllPassChainPair<(numCoefficients + 1) / 2> even;
    halfband::AllPassChainPair<numCoefficients / 2> odd;
};

template <int numCoefficients>
class Downsampler2xPair
{
public:
    void setCoefficients (const double* coefficients) noexcept
    {
        halfband::assignCoefficients (even, odd, coefficients, numCoefficients);
    }

    // in0 is the earlier, in1 the later sample of each channel's pair.
    __m128 processSample (__m128 in0, __m128 in1) noexcept
    {
        const __m128 a = even.process (in1);
        const __m128 b = odd.process (in0);
        return 0.5f * (a + b);
    }

    void clear() noexcept
    {
        even.clear();
        odd.clear();
    }

private:
    halfband::AllPassChainPair<(numCoefficients + 1) / 2> even;
    halfband::AllPassChainPair<numCoefficients / 2> odd;
};
