#pragma once

#include <immintrin.h>

// Two-to-one decimator with a 19-tap symmetric half-band low-pass in transposed form. Only the
// centre tap and the odd taps are non-zero (multiples of 1/16384: 8192, 5042, -1277, 429, -116,
// 18; they sum to 1). Audio thread only.
class HalfBandDecimator
{
public:
    // x0 is the earlier, x1 the later of the two input samples.
    float process (float x0, float x1) noexcept
    {
        const float p9 = h9 * x0;
        const float p7 = h7 * x0;
        const float p5 = h5 * x0;
        const float p3 = h3 * x0;
        const float p1 = h1 * x0;

        const float out = R9 + p9;
        R9 = R8 + p7;
        R8 = R7 + p5;
        R7 = R6 + p3;
        R6 = R5 + p1;
        R5 = R4 + p1 + h0 * x1;
        R4 = R3 + p3;
        R3 = R2 + p5;
        R2 = R1 + p7;
        R1 = p9;
        return out;
    }

    void clear() noexcept { R1 = R2 = R3 = R4 = R5 = R6 = R7 = R8 = R9 = 0.0f; }

    // Two decimators (left, right) whose states sit in SSE registers with the lanes (left,
    // right, left, right), so that a stereo pair is filtered together. Each lane computes
    // exactly what process() computes.
    struct Pair
    {
        __m128 R1 = _mm_setzero_ps(), R2 = _mm_setzero_ps(), R3 = _mm_setzero_ps(), R4 = _mm_setzero_ps(),
               R5 = _mm_setzero_ps(), R6 = _mm_setzero_ps(), R7 = _mm_setzero_ps(), R8 = _mm_setzero_ps(),
               R9 = _mm_setzero_ps();

        __m128 process (__m128 x0, __m128 x1) noexcept
        {
            const __m128 p9 = h9 * x0;
            const __m128 p7 = h7 * x0;
            const __m128 p5 = h5 * x0;
            const __m128 p3 = h3 * x0;
            const __m128 p1 = h1 * x0;

            const __m128 out = R9 + p9;
            R9 = R8 + p7;
            R8 = R7 + p5;
            R7 = R6 + p3;
            R6 = R5 + p1;
            R5 = R4 + p1 + h0 * x1;
            R4 = R3 + p3;
            R3 = R2 + p5;
            R2 = R1 + p7;
            R1 = p9;
            return out;
        }
    };

private:
    float R1 = 0.0f, R2 = 0.0f, R3 = 0.0f, R4 = 0.0f, R5 = 0.0f, R6 = 0.0f, R7 = 0.0f, R8 = 0.0f, R9 = 0.0f;

    static constexpr float h0 = 0.5f;
    static constexpr float h1 = 0.3077392578125f;
    static constexpr float h3 = -0.07794189453125f;
    static constexpr float h5 = 0.02618408203125f;
    static constexpr float h7 = -0.007080078125f;
    static constexpr float h9 = 0.0010986328125f;
};
