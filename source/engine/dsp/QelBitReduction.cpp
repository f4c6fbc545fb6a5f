/*
 * Derives and caches the quantiser's step count from the bit-depth setting, and runs the
 * sample-and-hold of the sample-rate reduction, whose phase carries over between calls.
 */
#include "engine/dsp/QelBitReduction.h"

QelBitReduction::QelBitReduction() noexcept
{
    // Fills the cache before the first quantise, so a first call with settings 1 and 1 skips the
    // update.
    updateDerived (1.0f, 1.0f);
}

int QelBitReduction::bitsForSetting (float bitDepth) noexcept
{
    return static_cast<int> (22.0f * bitDepth + 2.5f);
}

float QelBitReduction::stepCountForSetting (float bitDepth) noexcept
{
    const int bits = bitsForSetting (bitDepth);
    return roundToEven (fastPow2 (static_cast<float> (bits) * 0.9999976f)) - 1.0f;
}

void QelBitReduction::updateDerived (float bitDepth, float scale) noexcept
{
    derived.bitDepthBits = bitsOf (bitDepth);
    derived.scaleBits = bitsOf (scale);
    derived.steps = stepCountForSetting (bitDepth);
    derived.stepReciprocal = 1.0f / derived.steps;
    derived.inverseScale = 1.0f / scale;
}

void QelBitReduction::holdSampleRate (float& left, float& right, float rateSetting, float sampleRate) noexcept
{
    if (! (rateSetting < 1.0f))
        return;

    float step = rateSetting * (48000.0f / sampleRate);
    step = step < 1.0f ? step : 1.0f;
    if (step == 1.0f)
        return;

    // Example: setting 0.5 at 48 kHz gives step 0.5, so every second call captures the incoming
    // pair and passes it through, and the calls between return it.
    holdPhase += step;
    if (holdPhase >= 1.0f)
    {
        holdL = left;
        holdR = right;
        holdPhase -= 1.0f;
        return;
    }

    left = holdL;
    right = holdR;
}
