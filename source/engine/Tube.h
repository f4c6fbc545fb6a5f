#pragma once

#include "HalfBandDecimator.h"

#include <immintrin.h>

// Saturator run at four times the rate: the driven input is Hermite-interpolated to four
// sub-samples between the two previous inputs, soft-clipped with half a rational tanh of twice
// the value and decimated back through one shared half-band state. Its output therefore lags
// the input by more than a sample. One object per channel; its state deliberately survives the
// owner's clears. Audio thread only.
class Tube
{
public:
    // drive 0..1 maps to an input gain of 0.2 .. 40.2 (cubic).
    float process (float in, float drive) noexcept;

    // process() for a stereo pair of Tubes (never the same object) with one drive: each
    // channel gets exactly the single call's arithmetic, both computed together in SSE
    // registers.
    static void processPair (Tube& left, Tube& right, float& ioL, float& ioR, float drive) noexcept;

private:
    HalfBandDecimator decimator;
    float H0 = 0.0f, H1 = 0.0f, H2 = 0.0f, H3 = 0.0f;
};

inline void Tube::processPair (Tube& left, Tube& right, float& ioL, float& ioR, float drive) noexcept
{
    // Lanes (left, right, left, right), except where two pairs share one register for the
    // rational tanh: (first pair left, right, second pair left, right).
    const auto both = [] (float l, float r) noexcept { return _mm_setr_ps (l, r, l, r); };
    const __m128 x = (drive * drive * drive * 40.0f + 0.2f) * both (ioL, ioR);
    const __m128 H3 = both (left.H2, right.H2);
    const __m128 H2 = both (left.H1, right.H1);
    const __m128 H1 = both (left.H0, right.H0);
    const __m128 H0 = x;

    const __m128 c1 = (H2 - H0) * 0.5f;
    const __m128 c3 = (H3 - H0) * 0.5f + (H1 - H2) * 1.5f;
    const __m128 c2 = (H0 - H1) + c1 - c3;

    const auto interpolate = [&] (float t) { return ((c3 * t + c2) * t + c1) * t + H1; };

    // Half the rational tanh of 2v.
    const auto halfTanhOfDouble = [] (__m128 v) noexcept
    {
        const __m128 a = _mm_andnot_ps (_mm_set1_ps (-0.0f), 2.0f * v);
        const __m128 r = (a + 3.0f) * a + 6.0f;
        return v * r / (r * a + 12.0f);
    };
    const __m128 u01 = halfTanhOfDouble (_mm_movelh_ps (H1, interpolate (0.25f)));
    const __m128 u23 = halfTanhOfDouble (_mm_movelh_ps (interpolate (0.5f), interpolate (0.75f)));
    const __m128 u0 = _mm_movelh_ps (u01, u01);
    const __m128 u1 = _mm_movehl_ps (u01, u01);
    const __m128 u2 = _mm_movelh_ps (u23, u23);
    const __m128 u3 = _mm_movehl_ps (u23, u23);

    auto decimator = HalfBandDecimator::Pair::load (left.decimator, right.decimator);
    const __m128 a = decimator.process (u0, u1);
    const __m128 b = decimator.process (u2, u3);
    const __m128 out = decimator.process (a, b);
    decimator.store (left.decimator, right.decimator);

    alignas (16) float lanes[4];
    _mm_store_ps (lanes, x);
    left.H3 = left.H2;
    right.H3 = right.H2;
    left.H2 = left.H1;
    right.H2 = right.H1;
    left.H1 = left.H0;
    right.H1 = right.H0;
    left.H0 = lanes[0];
    right.H0 = lanes[1];

    _mm_store_ps (lanes, out);
    ioL = lanes[0];
    ioR = lanes[1];
}
