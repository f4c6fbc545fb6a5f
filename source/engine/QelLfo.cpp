#include "QelLfo.h"

#include <cmath>

namespace
{
    // Parabolic sine of 2πp for the LFO: the angle is folded into −π..π and run through
    // 1.2732395·c − 0.40528473·c·|c| with a second parabolic correction.
    float lfoSine (float p) noexcept
    {
        const auto c = static_cast<float> (2.0 * (static_cast<double> (p) * 3.141592653589793));
        const int q = static_cast<int> (0.15915494f * c);
        const float h = c < 0.0f ? -0.5f : 0.5f;
        const float folded = (static_cast<float> (q) + h) * 6.2831855f - c;
        const float d = 1.2732395f * folded - 0.40528473f * folded * std::abs (folded);
        const float k = std::copysign (0.2230851f, folded);
        return (k * d + 0.77633023f) * d;
    }
} // namespace

void QelLfo::setSampleRate (float rate) noexcept
{
    sampleRate = rate;
    invSampleRate = 1.0f / rate;
}

float QelLfo::tick (LfoMode waveform, float rateHz, float, bool) noexcept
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
            out = lfoSine (p);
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
