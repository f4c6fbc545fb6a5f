#pragma once

#include "engine/dsp/HalfBandDecimator.h"

#include <immintrin.h>
#include <limits>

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

private:
    HalfBandDecimator decimator;
    float H0 = 0.0f, H1 = 0.0f, H2 = 0.0f, H3 = 0.0f;
};

// A left and a right Tube with one drive, their states side by side in SSE registers (lanes
// left, right, left, right) so that both channels are computed together. Each channel sounds
// bit for bit as a Tube of its own. Audio thread only.
class StereoTube
{
public:
    void process (float& ioL, float& ioR, float drive) noexcept;

    // True when every value of the state is finite. An input that is not finite or a drive far
    // beyond its range leaves values in the history that are not for a few samples.
    bool isFinite() const noexcept
    {
        const auto finite = [] (__m128 v) noexcept
        {
            const auto magnitude = _mm_andnot_ps (_mm_set1_ps (-0.0f), v);
            return _mm_movemask_ps (_mm_cmple_ps (magnitude, _mm_set1_ps (std::numeric_limits<float>::max()))) == 0xf;
        };
        return finite (H0) && finite (H1) && finite (H2) && finite (H3) && decimator.allStates (finite);
    }

private:
    __m128 H0 = _mm_setzero_ps(), H1 = _mm_setzero_ps(), H2 = _mm_setzero_ps(), H3 = _mm_setzero_ps();
    HalfBandDecimator::Pair decimator;
};

inline void StereoTube::process (float& ioL, float& ioR, float drive) noexcept
{
    const __m128 x = (drive * drive * drive * 40.0f + 0.2f) * _mm_setr_ps (ioL, ioR, ioL, ioR);
    H3 = H2;
    H2 = H1;
    H1 = H0;
    H0 = x;

    // Four-point Hermite between H1 and H2.
    const __m128 c1 = (H2 - H0) * 0.5f;
    const __m128 c3 = (H3 - H0) * 0.5f + (H1 - H2) * 1.5f;
    const __m128 c2 = (H0 - H1) + c1 - c3;

    const auto interpolate = [&] (float t) { return ((c3 * t + c2) * t + c1) * t + H1; };

    // Half the rational tanh of 2v; two pairs share one register here (first pair left,
    // right, second pair left, right).
    const auto halfTanhOfDouble = [] (__m128 v) noexcept
    {
        const __m128 a = _mm_andnot_ps (_mm_set1_ps (-0.0f), 2.0f * v);
        const __m128 r = (a + 3.0f) * a + 6.0f;
        return v * r / (r * a + 12.0f);
    };
    const __m128 u01 = halfTanhOfDouble (_mm_movelh_ps (H1, interpolate (0.25f)));
    const __m128 u23 = halfTanhOfDouble (_mm_movelh_ps (interpolate (0.5f), interpolate (0.75f)));

    // The three decimations deliberately share one filter state.
    const __m128 a = decimator.process (_mm_movelh_ps (u01, u01), _mm_movehl_ps (u01, u01));
    const __m128 b = decimator.process (_mm_movelh_ps (u23, u23), _mm_movehl_ps (u23, u23));
    const __m128 out = decimator.process (a, b);
    ioL = _mm_cvtss_f32 (out);
    ioR = _mm_cvtss_f32 (_mm_shuffle_ps (out, out, _MM_SHUFFLE (1, 1, 1, 1)));
}
