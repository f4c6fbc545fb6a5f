#pragma once

#include "engine/dsp/FastMath.h"
#include "engine/dsp/QelRandom.h"

#include <cstdint>
#include <immintrin.h>
#include <limits>

// Nonlinear four-stage ladder low-pass with resonance, one object per channel.
// Cutoff and resonance are fractions 0..1. Audio thread only.
class Filter2
{
public:
    // Each filter owns its jitter generator; owners of a stereo pair may give the channels
    // different seeds so that their cutoff jitter is independent.
    explicit Filter2 (std::int32_t jitterSeed = 1) noexcept;

    // Filters the sample at io in place. The flag is accepted for the models' call and ignored.
    // Defined here so that the delay models can inline it and interleave their two channels.
    void process (float* io, float cutoff, float resonance, bool unusedFlag = false) noexcept;

    // Zeroes the stages, the feedback, the half-sample memory and the smoothed cutoff, and
    // restores cutoffInputScale to 1 (owners set it again after a clear where needed).
    void clear() noexcept;

    // Scales the cutoff input: min (1, 44100 / sampleRate), written by the owner after a
    // sample-rate change.
    float cutoffInputScale = 1.0f;

    // Smoothed cutoff (one-pole, 1/30 per sample); starts at 0 so a new filter opens gradually.
    float smoothedCutoff = 0.0f;

    // Limits of the stage input and of the cubic's input (see process()).
    static constexpr float maxStageInput = 1.0e4f;
    static constexpr float maxCubicInput = 2.25f;

private:

    float pi = 3.1415927f;
    float tuningScale = 40000.0f;
    float stageInputScale = 4e-05f;

    float y1 = 0.0f, y2 = 0.0f, y3 = 0.0f, y4 = 0.0f;
    // rationalTanh (stageInputScale * yN), kept from the sample that set yN: each stage's
    // output drives the next stage now and its own stage on the next sample, so every value
    // is computed once. Zero for zeroed stages.
    float t1 = 0.0f, t2 = 0.0f, t3 = 0.0f, t4 = 0.0f;
    float previousY4 = 0.0f;
    float previousOutput = 0.0f;

    QelRandom jitter;
};

inline void Filter2::process (float* io, float cutoff, float resonance, bool) noexcept
{
    const float res = resonance;

    smoothedCutoff = (smoothedCutoff * 29.0f + cutoff * cutoffInputScale) / 30.0f;
    const float cs = smoothedCutoff;

    // Cutoff and resonance corrections of the ladder's tuning.
    const float fc = cs * cs * 0.63f;
    const float acr = 1.873f * (fc * fc * fc) + 0.4955f * (fc * fc) - 0.649f * fc + 0.9988f;
    const float rc = -3.9364f * (fc * fc) + 1.8409f * fc + 0.9968f;

    // 1 - exp (x) by its fifth-order series.
    const float x = -pi * acr * fc;
    const float e = 1.0f + x + x * x * 0.5f + x * x * x * 0.16666667f + x * x * x * x * 0.041666668f
                    + x * x * x * x * x * 0.008333334f;
    const float tune = (1.0f - e) * tuningScale;

    // Small random modulation of the feedback, growing with the cutoff.
    const float j = 1.0f + jitter.nextUnipolar() * 0.2f * cs;

    const float h = stageInputScale;
    float u = (*io - 4.1f * res * j * previousOutput * rc) * h;
    // The rational tanh is exactly ±1 long before this bound, so limiting its argument only
    // prevents the overflow of its polynomial for absurdly loud input.
    u = u < maxStageInput ? (u > -maxStageInput ? u : -maxStageInput) : maxStageInput;

    y1 = y1 + tune * (rationalTanh (u) - t1);
    const float n1 = rationalTanh (h * y1);
    y2 = y2 + tune * (n1 - t2);
    const float n2 = rationalTanh (h * y2);
    y3 = y3 + tune * (n2 - t3);
    const float n3 = rationalTanh (h * y3);
    y4 = y4 + tune * (n3 - t4);
    t1 = n1;
    t2 = n2;
    t3 = n3;
    t4 = rationalTanh (h * y4);

    float m = (previousY4 + y4) * 0.5f;
    previousY4 = y4;

    // The cubic folds back past its peak and changes sign at about ±2.45; once the output flips
    // sign the resonance feedback turns positive and the loop runs away to inf/NaN. Holding m
    // inside ±2.25 keeps the output's sign and magnitude bounded (|out| < 0.98). Signals within
    // ±1 never reach the bound (worst case seen: |m| ≈ 2.13 with full-scale binary noise at full
    // cutoff and resonance), so their sound is unchanged.
    m = m < maxCubicInput ? (m > -maxCubicInput ? m : -maxCubicInput) : maxCubicInput;

    const float out = m - m * m * m * (m > 0.0f ? 0.16686666f : 0.15666626f);
    previousOutput = out;

    *io = out * (1.0f + 3.0f * res - 3.5f * (res * res * res));
}

// A left and a right Filter2 whose states sit side by side in SSE registers (lanes left, right,
// left, right), so that both channels are computed together: each channel gets exactly the
// arithmetic of Filter2::process and sounds bit for bit as a Filter2 of its own (with the same
// jitter seed). Audio thread only.
class StereoFilter2
{
public:
    explicit StereoFilter2 (std::int32_t jitterSeedL = 1, std::int32_t jitterSeedR = 1) noexcept
        : jitterL (jitterSeedL), jitterR (jitterSeedR)
    {
    }

    void process (float& ioL, float& ioR, float cutoffL, float cutoffR, float resonance) noexcept;

    // As Filter2::clear on both channels: also returns the cutoff input scale to 1.
    void clear() noexcept
    {
        const auto zero = _mm_setzero_ps();
        smoothedCutoff = y1 = y2 = y3 = y4 = t1 = t2 = t3 = t4 = previousY4 = previousOutput = zero;
        cutoffInputScale = _mm_set1_ps (1.0f);
        cutoffSettled = false;
    }

    // Filter2::cutoffInputScale for both channels.
    void setCutoffInputScale (float scale) noexcept
    {
        cutoffInputScale = _mm_set1_ps (scale);
        cutoffSettled = false;
    }

private:
    using Pair = __m128;

    // Filter2's pi, tuning scale and stage input scale (never changed there).
    static constexpr float pi = 3.1415927f;
    static constexpr float tuningScale = 40000.0f;
    static constexpr float stageInputScale = 4e-05f;

    Pair cutoffInputScale = _mm_set1_ps (1.0f);
    Pair smoothedCutoff = _mm_setzero_ps();
    Pair y1 = _mm_setzero_ps(), y2 = _mm_setzero_ps(), y3 = _mm_setzero_ps(), y4 = _mm_setzero_ps();
    Pair t1 = _mm_setzero_ps(), t2 = _mm_setzero_ps(), t3 = _mm_setzero_ps(), t4 = _mm_setzero_ps();
    Pair previousY4 = _mm_setzero_ps();
    Pair previousOutput = _mm_setzero_ps();
    QelRandom jitterL, jitterR;

    // The smoothed cutoff is a function of its last value and the cutoff input; once a step
    // leaves it unchanged for an unchanged input, every further step does too, and so do the
    // tuning values derived from it. Kept here: the input they are settled for, and the values.
    bool cutoffSettled = false;
    Pair settledInput = _mm_setzero_ps();
    Pair rc = _mm_setzero_ps(), tune = _mm_setzero_ps();
    bool jitterAndCorrectionFinite = true, tuneFinite = true;

    static bool sameBits (Pair a, Pair b) noexcept
    {
        return _mm_movemask_ps (_mm_castsi128_ps (_mm_cmpeq_epi32 (_mm_castps_si128 (a), _mm_castps_si128 (b)))) == 0xf;
    }
};

// Always inlined: the models call it once or twice per sample, and a call would pass both
// samples through memory.
[[gnu::always_inline]] inline void StereoFilter2::process (float& ioL, float& ioR, float cutoffL, float cutoffR,
                                                           float resonance) noexcept
{
    // The statements of Filter2::process, lane for lane.
    const auto pair = [] (float l, float r) noexcept { return _mm_setr_ps (l, r, l, r); };
    const auto absolute = [] (Pair v) noexcept { return _mm_andnot_ps (_mm_set1_ps (-0.0f), v); };
    const auto tanhPair = [&absolute] (Pair v) noexcept
    {
        const Pair a = absolute (v);
        const Pair r = (a + 3.0f) * a + 6.0f;
        return v * r / (r * a + 12.0f);
    };
    const auto limit = [] (Pair v, float bound) noexcept
    {
        const Pair high = _mm_set1_ps (bound);
        const Pair low = _mm_set1_ps (-bound);
        return v < high ? (v > low ? v : low) : high;
    };

    const float res = resonance;

    const Pair input = pair (cutoffL, cutoffR);
    if (! (cutoffSettled && sameBits (input, settledInput)))
    {
        const Pair previous = smoothedCutoff;
        smoothedCutoff = (smoothedCutoff * 29.0f + input * cutoffInputScale) / 30.0f;
        const Pair cs = smoothedCutoff;

        const Pair fc = cs * cs * 0.63f;
        const Pair acr = 1.873f * (fc * fc * fc) + 0.4955f * (fc * fc) - 0.649f * fc + 0.9988f;
        rc = -3.9364f * (fc * fc) + 1.8409f * fc + 0.9968f;

        const Pair x = -pi * acr * fc;
        const Pair e = 1.0f + x + x * x * 0.5f + x * x * x * 0.16666667f + x * x * x * x * 0.041666668f
                       + x * x * x * x * x * 0.008333334f;
        tune = (1.0f - e) * tuningScale;

        cutoffSettled = sameBits (smoothedCutoff, previous);
        settledInput = input;

        // j = 1 + r 0.2 cs (r in 0..1) is finite exactly when cs is.
        const auto finite = [&absolute] (Pair v) noexcept
        {
            return _mm_cmple_ps (absolute (v), _mm_set1_ps (std::numeric_limits<float>::max()));
        };
        jitterAndCorrectionFinite = _mm_movemask_ps (_mm_and_ps (finite (cs), finite (rc))) == 0xf;
        tuneFinite = _mm_movemask_ps (finite (tune)) == 0xf;
    }
    const Pair cs = smoothedCutoff;

    const Pair j = 1.0f + pair (jitterL.nextUnipolar(), jitterR.nextUnipolar()) * 0.2f * cs;

    const float h = stageInputScale;
    const Pair io = pair (ioL, ioR);
    Pair u;
    // Without resonance the feedback term is a zero while j and rc are finite (the output always
    // is), and subtracting a zero leaves any sample but a zero as it is. Skipping it then frees
    // the input stage from waiting for the previous output.
    if (res == 0.0f && jitterAndCorrectionFinite && _mm_movemask_ps (_mm_cmpneq_ps (io, _mm_setzero_ps())) == 0xf)
        u = io * h;
    else
        u = (io - 4.1f * res * j * previousOutput * rc) * h;
    u = limit (u, Filter2::maxStageInput);

    // A zero entering a ladder at rest (every state exactly +0) with a finite tuning leaves every
    // state at +0 and gives an output of +0: each stage adds tune times a zero to its +0. Model
    // 4's loop filter sees nothing else while its feedback is off.
    const auto atRest = [this]
    {
        const auto bits = [] (Pair v) noexcept { return _mm_castps_si128 (v); };
        const __m128i states = _mm_or_si128 (
            _mm_or_si128 (_mm_or_si128 (bits (y1), bits (y2)), _mm_or_si128 (bits (y3), bits (y4))),
            _mm_or_si128 (_mm_or_si128 (_mm_or_si128 (bits (t1), bits (t2)), _mm_or_si128 (bits (t3), bits (t4))),
                          _mm_or_si128 (bits (previousY4), bits (previousOutput))));
        return _mm_movemask_epi8 (_mm_cmpeq_epi32 (states, _mm_setzero_si128())) == 0xffff;
    };
    if (_mm_movemask_ps (_mm_cmpeq_ps (u, _mm_setzero_ps())) == 0xf && tuneFinite && atRest())
    {
        const Pair result = previousOutput * (1.0f + 3.0f * res - 3.5f * (res * res * res));
        ioL = _mm_cvtss_f32 (result);
        ioR = _mm_cvtss_f32 (_mm_shuffle_ps (result, result, _MM_SHUFFLE (1, 1, 1, 1)));
        return;
    }

    y1 = y1 + tune * (tanhPair (u) - t1);
    t1 = tanhPair (h * y1);
    y2 = y2 + tune * (t1 - t2);
    t2 = tanhPair (h * y2);
    y3 = y3 + tune * (t2 - t3);
    t3 = tanhPair (h * y3);
    y4 = y4 + tune * (t3 - t4);
    t4 = tanhPair (h * y4);

    Pair m = (previousY4 + y4) * 0.5f;
    previousY4 = y4;
    m = limit (m, Filter2::maxCubicInput);

    const Pair out = m - m * m * m * (m > _mm_setzero_ps() ? _mm_set1_ps (0.16686666f) : _mm_set1_ps (0.15666626f));
    previousOutput = out;

    const Pair result = out * (1.0f + 3.0f * res - 3.5f * (res * res * res));
    ioL = _mm_cvtss_f32 (result);
    ioR = _mm_cvtss_f32 (_mm_shuffle_ps (result, result, _MM_SHUFFLE (1, 1, 1, 1)));
}
