#include "QelBitReduction.h"

#include "FastMath.h"

int QelBitReduction::bitsForSetting (float bitDepth) noexcept
{
    return static_cast<int> (22.0f * bitDepth + 2.5f);
}

float QelBitReduction::stepCountForSetting (float bitDepth) noexcept
{
    const int bits = bitsForSetting (bitDepth);
    return roundToEven (fastPow2 (static_cast<float> (bits) * 0.9999976f)) - 1.0f;
}

void QelBitReduction::quantise (float& left, float& right, float bitDepth, float scale) noexcept
{
    const float steps = stepCountForSetting (bitDepth);

    // Recursive (first-order high-passed) dither, the same value for both channels.
    const float u = seed.nextUnipolar();
    const float d = (u - 0.5f - ditherMemory) * 0.5f;
    ditherMemory = d;

    const float ditherStep = d * (1.0f / steps);
    const float inverseScale = 1.0f / scale;
    left = roundToEven ((left * scale + ditherStep) * steps) / steps * inverseScale;
    right = roundToEven ((right * scale + ditherStep) * steps) / steps * inverseScale;
}

void QelBitReduction::holdSampleRate (float& left, float& right, float rateSetting, float sampleRate) noexcept
{
    if (! (rateSetting < 1.0f))
        return;

    float step = rateSetting * (48000.0f / sampleRate);
    step = step < 1.0f ? step : 1.0f;
    if (step == 1.0f)
        return;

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
