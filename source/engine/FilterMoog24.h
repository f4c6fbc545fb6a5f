#pragma once

#include "QelRandom.h"

// One-pole-per-stage resonant ladder low-pass, solved with a linear estimate of the loop and a
// tanh feedback nonlinearity. The output is the first pole of the loop. One object per channel;
// audio thread only.
class FilterMoog24
{
public:
    explicit FilterMoog24 (float sampleRate = 44100.0f) noexcept;

    // Sets the sample rate and its period; the states are kept.
    void setSampleRate (float rate) noexcept;

    // Filters the sample at io in place; cutoff and resonance are 0..1 (cutoff maps to
    // cutoff³ × 15000 Hz with a small random downward jitter). The int is ignored.
    void process (float* io, float cutoff, float resonance, int unused = 0) noexcept;

    // As process for io, and filters side in place through a second, feedback-free chain with
    // the same coefficients.
    void processSpecial (float* io, float* side, float cutoff, float resonance, int unused = 0) noexcept;

    // Zeroes both chains' states, the feedback gain and the output taps.
    void clear() noexcept;

    float sampleRate = 44100.0f;
    float T = 1.0f / 44100.0f;

private:
    // Computes G, c and k for this sample (one random draw).
    void updateCoefficients (float cutoff, float resonance) noexcept;
    // One sample of the main resonant chain; x is the already inverted and boosted input.
    float processMain (float x) noexcept;

    float G = 0.0f;
    float c = 0.0f;
    double s1 = 0.0, s2 = 0.0, s3 = 0.0, s4 = 0.0;
    double t1 = 0.0, t2 = 0.0, t3 = 0.0, t4 = 0.0;
    float k = 0.0f;
    float A0 = 0.0f, A1 = 0.0f, A2 = 0.0f, A3 = 0.0f, A4 = 0.0f;

    QelRandom random { 1 };
};
