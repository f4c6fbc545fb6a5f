#pragma once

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
    float pi = 3.1415927f;
    float tuningScale = 40000.0f;
    float stageInputScale = 4e-05f;

    float y1 = 0.0f, y2 = 0.0f, y3 = 0.0f, y4 = 0.0f;
    float previousY4 = 0.0f;
    float previousOutput = 0.0f;

    QelRandom jitter;
};
