#pragma once

#include "FastMath.h"
#include "QelRandom.h"

#include <cstdint>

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

private:
    static constexpr float maxStageInput = 1.0e4f;
    static constexpr float maxCubicInput = 2.25f;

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
