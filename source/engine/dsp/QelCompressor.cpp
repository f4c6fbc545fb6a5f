/*
 * Turns a stereo detector level into a linear ducking gain, one sample per call. The level in dB
 * above the threshold goes through applyCharacteristic, is smoothed into envelope by the attack or
 * release coefficient, then delayed through the circular gain line. setSampleRate must run before
 * ducking, since it sets both coefficients and builds that line.
 */
#include "engine/dsp/QelCompressor.h"

#include "engine/dsp/FastMath.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
    float smoothingCoefficient (float sampleRate, float seconds) noexcept
    {
        // Example: 48 kHz and 0.01 s give 1 − exp(−1/480) ≈ 0.00208. At the default sample rate 0
        // the exponent is −infinity, so the coefficient is 1 and the envelope follows instantly.
        return 1.0f - std::exp (-1.0f / (sampleRate * seconds));
    }
} // namespace

void QelCompressor::setSampleRate (float rate)
{
    sampleRate = rate;
    attackCoefficient = smoothingCoefficient (sampleRate, attackTime);
    releaseCoefficient = smoothingCoefficient (sampleRate, releaseTime);

    auto line = std::make_unique<GainDelayLine>();
    // 48 kHz gives 12000 entries; below 4 Hz the length is 0 and computeDuckingGain bypasses the
    // line.
    line->length = static_cast<int> (0.25f * rate);
    line->values.assign (static_cast<size_t> (std::max (0, line->length)), 0.0f);
    line->length = static_cast<int> (line->values.size());
    line->writePosition = 0;
    gainDelayLine = std::move (line);
}

void QelCompressor::setAttackTime (float seconds) noexcept
{
    attackTime = seconds;
    attackCoefficient = smoothingCoefficient (sampleRate, attackTime);
}

void QelCompressor::setReleaseTime (float seconds) noexcept
{
    releaseTime = seconds;
    releaseCoefficient = smoothingCoefficient (sampleRate, releaseTime);
}

void QelCompressor::applyCharacteristic (float& x) noexcept
{
    // The knee is capped at −threshold. Both ends meet the straight parts: at x = h the quadratic
    // gives h·slope. With w = 0 the quadratic branch is never reached, because x <= −h already
    // covers every x <= h.
    const float w = std::min (-thresholdNow(), kneeWidth);
    const float h = 0.5f * w;

    if (x <= -h)
        x = 0.0f;
    else if (x <= h)
        x = (x + h) * (x + h) * slope / (2.0f * w);
    else
        x = x * slope;
}

void QelCompressor::applyCharacteristicUpwards (float& x) noexcept
{
    const float w = std::min (-upperThreshold, kneeWidth);
    const float h = 0.5f * w;

    if (x < upperThreshold - h)
        x = (x - upperThreshold) / ratio + upperThreshold;
    else if (x < upperThreshold + h)
        x = x - (x - upperThreshold - h) * (x - upperThreshold - h) * slope / std::max (2.0f * w, 1.0f);
}

void QelCompressor::applyCharacteristicDownwards (float& x) noexcept
{
    const float t = thresholdNow();
    const float w = std::min (-t, kneeWidth);
    const float h = 0.5f * w;

    if (x < t - h)
        x = (x - t) * ratio + t;
    else if (x < t + h)
        x = x - (x - t - h) * (x - t - h) * (ratio - 1.0f) / std::max (2.0f * w, 1.0f);
}

float QelCompressor::computeDuckingGain (float detectorLeft, float detectorRight) noexcept
{
    // An infinite detector sample counts as the largest finite one. Taken as it is, it would
    // drive the envelope to minus infinity and, with the next finite sample, to NaN: the echoes
    // would stay muted for good instead of coming back with the release.
    const float level = std::min (std::max (std::abs (detectorLeft), std::abs (detectorRight)),
                                  std::numeric_limits<float>::max());
    const float dB = level > 0.0f ? std::max (20.0f * std::log10 (level), -100.0f) : -100.0f;

    float x = dB - thresholdNow();
    applyCharacteristic (x);

    const float diff = x - envelope;
    // A rising gain change follows the release coefficient, a falling one the attack coefficient.
    envelope += diff * (diff >= 0.0f ? releaseCoefficient : attackCoefficient);

    // One-sample gain delay through the line; without a line (sample rate below 4 Hz) the
    // envelope is used directly.
    float delayed = envelope;
    if (auto* line = gainDelayLine.get(); line != nullptr && line->length > 0)
    {
        const int n = line->length;
        const float fraction = std::clamp (lookAheadFraction, 0.0f, 1.0f);
        // The delay lies in 1 .. n − 1, and the read happens before the write. Example: n = 12000
        // and a fraction of 0.5 give a delay of 5999. With n = 1 the same slot is read and then
        // rewritten, which still gives one sample.
        const int delay = static_cast<int> (std::floor (std::max (1.0f, static_cast<float> (n - 1) * fraction)));
        int readPosition = line->writePosition - delay;
        if (readPosition < 0)
            readPosition += n;
        delayed = line->values[static_cast<size_t> (readPosition)];
        line->values[static_cast<size_t> (line->writePosition)] = envelope;
        if (++line->writePosition >= n)
            line->writePosition = 0;
    }

    const float g = delayed + makeupGain;
    // Converts dB to linear gain as 2^(g/20 · log2 10). For example, −6 dB gives about 0.501; −100
    // dB or less gives 0.
    currentGain = g > -100.0f ? fastPow2 (g * 0.05f * 3.3218646f) : 0.0f;
    return currentGain;
}
