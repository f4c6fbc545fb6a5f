#pragma once

#include "engine/dsp/QelRandom.h"

#include <cmath>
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
    // Defined below so that the engine can inline it.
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

namespace qelLfoDetail
{
    // Parabolic sine of 2πp for the LFO: the angle is folded into −π..π and run through
    // 1.2732395·c − 0.40528473·c·|c| with a second parabolic correction.
    inline float lfoSine (float p) noexcept
    {
        const auto c = static_cast<float> (2.0 * (static_cast<double> (p) * 3.141592653589793));
        const int q = static_cast<int> (0.15915494f * c);
        const float h = c < 0.0f ? -0.5f : 0.5f;
        const float folded = (static_cast<float> (q) + h) * 6.2831855f - c;
        const float d = 1.2732395f * folded - 0.40528473f * folded * std::abs (folded);
        const float k = std::copysign (0.2230851f, folded);
        return (k * d + 0.77633023f) * d;
    }
} // namespace qelLfoDetail

inline float QelLfo::tick (LfoMode waveform, float rateHz, float, bool) noexcept
{
    phase += (rateHz > 0.0f ? rateHz : 0.0f) * invSampleRate;
    const float p = phase;

    float out = 0.0f;
    switch (waveform)
    {
        case LfoMode::triangle:
        {
            const auto t = static_cast<float> (2.0 * static_cast<double> (p) - 1.0);
            out = (std::abs (t) - 0.5f) * 2.0f;
            break;
        }
        case LfoMode::sine:
            out = qelLfoDetail::lfoSine (p);
            break;
        case LfoMode::square:
            out = p < 0.5f ? 1.0f : -1.0f;
            break;
        case LfoMode::saw:
            out = 2.0f * p - 1.0f;
            break;
        case LfoMode::sampleAndHold:
            if (p >= 1.0f)
                heldValue = seed.nextBipolar();
            out = heldValue;
            break;
        case LfoMode::noise:
            out = seed.nextBipolar();
            break;
        default:
            break;
    }

    while (phase >= 1.0f)
        phase -= 1.0f;

    return out;
}
