#pragma once

#include "QelRandom.h"

#include <cstdint>

// Waveforms of the LFO, in the order the editor lists them and the parameter selects them.
enum class LfoMode : std::int32_t
{
    triangle = 0,
    sine,
    square,
    saw,
    sampleAndHold,
    noise
};

// Low-frequency oscillator of the delay engine. A plain value type; everything runs on the
// audio thread except where noted at the field.
class QelLfo
{
public:
    QelLfo() = default;

    // Sets the sample rate and its reciprocal together; the oscillator uses the reciprocal.
    void setSampleRate (float rate) noexcept;

    // Advances the phase by max (rateHz, 0) / sampleRate and returns the waveform value taken
    // from the advanced phase before it wraps (so triangle and saw may overshoot 1 by up to
    // two phase increments on the sample where the cycle ends). A waveform outside the six
    // modes gives 0. The last two arguments are accepted for the engine's call and ignored.
    float tick (LfoMode waveform, float rateHz, float unused = 0.0f, bool unusedFlag = false) noexcept;

    float sampleRate = 44100.0f;
    float invSampleRate = 1.0f / 44100.0f;

    // Position in the cycle, 0 to 1 after every tick. Written from outside on the audio thread
    // as well: the engine sets the right LFO's phase from the left one's every sample and the
    // processor may set the left one's from the host's bar position once per block.
    float phase = 0.0f;

    // Current output of the sample-and-hold waveform.
    float heldValue = 16807.0f * QelRandom::twoToMinus31;

    // Random generator of sample-and-hold and noise. The parameter mapping resets it with
    // seed.reset (1) on whichever thread changes the stereo width (a single relaxed store).
    QelRandom seed { 16807 };
};
