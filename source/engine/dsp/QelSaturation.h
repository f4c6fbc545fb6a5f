#pragma once

#include <immintrin.h>

// Saturator with implicit feedback: per channel it solves y = gS (x - κ·y) for the output y with
// Newton steps from the previous output, gS (e) = e·(e² + 50) / (15·e² + 50), κ = 0.49 for
// positive and 0.5 for other inputs. Inputs below 5e-07 in magnitude, and solves that do not
// settle within nine steps, give exactly 0. The states are never cleared. Audio thread only.
class QelSaturation
{
public:
    // Saturates both samples in place; the third argument is ignored.
    void calcPolyWithFeedback (float& left, float& right, float unused = 0.0f) noexcept;

    // calcPolyWithFeedback for a pair in the lanes (left, right, left, right): returns the
    // outputs in the same lanes. Inline for the oversampled model, which calls it four times a
    // sample.
    __m128 calcPolyWithFeedbackPair (__m128 x) noexcept;

    float previousLeft = 0.0f;
    float previousRight = 0.0f;

    // One channel: returns the new output and stores it as the channel's previous output.
    static float solve (float x, float& previousOutput) noexcept;
};

inline __m128 QelSaturation::calcPolyWithFeedbackPair (__m128 x) noexcept
{
    // Both channels' solves side by side in the lanes (left, right, left, right): each lane runs
    // exactly solve's operations, and a lane whose solve has ended keeps its result while the
    // other one goes on, so both results are solve's bit for bit. The Newton steps are chains of
    // divisions; side by side the two channels wait for them together.
    const __m128 signMask = _mm_set1_ps (-0.0f);
    const __m128 tiny = _mm_and_ps (_mm_cmplt_ps (_mm_set1_ps (-5e-07f), x), _mm_cmplt_ps (x, _mm_set1_ps (5e-07f)));
    const auto select = [] (__m128 mask, __m128 ifSet, __m128 otherwise) noexcept
    {
        return _mm_or_ps (_mm_and_ps (mask, ifSet), _mm_andnot_ps (mask, otherwise));
    };
    const __m128 kappa = select (_mm_cmpgt_ps (x, _mm_setzero_ps()), _mm_set1_ps (0.49f), _mm_set1_ps (0.5f));

    __m128 y = _mm_setr_ps (previousLeft, previousRight, previousLeft, previousRight);
    __m128 result = _mm_setzero_ps();
    __m128 active = _mm_andnot_ps (tiny, _mm_castsi128_ps (_mm_set1_epi32 (-1)));

    for (int step = 1; step <= 11 && _mm_movemask_ps (active) != 0; ++step)
    {
        const __m128 e = x - kappa * y;
        const __m128 e2 = e * e;
        const __m128 numerator = e2 + 50.0f;
        const __m128 denominator = 15.0f * e2 + 50.0f;
        const __m128 F = y - e * numerator / denominator;
        const __m128 dF = 1.0f
                          + ((2.0f * kappa * e2 + kappa * numerator) / denominator
                             - 30.0f * kappa * e2 * numerator / (denominator * denominator));
        const __m128 next = y - F / dF;

        const __m128 settled = _mm_and_ps (active, _mm_cmple_ps (_mm_andnot_ps (signMask, F), _mm_set1_ps (0.0001f)));
        result = select (settled, step <= 9 ? next : _mm_setzero_ps(), result);
        active = _mm_andnot_ps (settled, active);
        y = next;
    }

    // Lanes that never settled keep the 0 they started with, as do tiny inputs.
    previousLeft = _mm_cvtss_f32 (result);
    previousRight = _mm_cvtss_f32 (_mm_shuffle_ps (result, result, _MM_SHUFFLE (1, 1, 1, 1)));
    return _mm_setr_ps (previousLeft, previousRight, previousLeft, previousRight);
}
