#pragma once

#include "engine/dsp/FastMath.h"
#include "engine/dsp/QelRandom.h"

#include <cstdint>
#include <cstring>

// State of the lo-fi stage: the dither generator and memory of the bit-depth quantiser and the
// sample-and-hold of the sample-rate reduction. The engine owns one for the signal entering the
// delay, each delay model one for the signal it reads back. Audio thread only.
class QelBitReduction
{
public:
    QelBitReduction() noexcept;
    virtual ~QelBitReduction() = default;

    // Bits used for a bit-depth setting 0..1: 2 at 0, 24 just below 1.
    static int bitsForSetting (float bitDepth) noexcept;

    // Quantiser step count for a bit-depth setting: about 2^bits - 1, slightly less from
    // 15 bits on because of the fast power of two (3, 255, 16383, 65534, 16776703 for 2, 8, 14,
    // 16 and 24 bits).
    static float stepCountForSetting (float bitDepth) noexcept;

    // Quantises the pair in place with one recursive dither value shared by both channels.
    // The samples are multiplied by scale before and divided by it after quantising
    // (0.2 in the engine's input stage, 1 in the delay models). Callers decide when to apply it.
    void quantise (float& left, float& right, float bitDepth, float scale) noexcept;

    // Sample-rate reduction: for a rate setting below 1 the held pair changes
    // rateSetting × 48000 times a second, never faster than the sample rate. The pair is replaced
    // by the held one between updates.
    void holdSampleRate (float& left, float& right, float rateSetting, float sampleRate) noexcept;

    QelRandom seed { 1 };
    float ditherMemory = 0.0f;
    float holdL = 0.0f;
    float holdR = 0.0f;
    float holdPhase = 0.0f;

private:
    // What quantise derives from its settings, kept for the settings (compared bit for bit)
    // it was last called with: the settings rarely change, and the step count costs a fast
    // power of two and a division.
    struct Derived
    {
        std::uint32_t bitDepthBits = 0, scaleBits = 0;
        float steps = 0.0f, stepReciprocal = 0.0f, inverseScale = 0.0f;
    };

    static std::uint32_t bitsOf (float x) noexcept
    {
        std::uint32_t bits;
        std::memcpy (&bits, &x, sizeof (bits));
        return bits;
    }

    void updateDerived (float bitDepth, float scale) noexcept;

    Derived derived;
};

inline void QelBitReduction::quantise (float& left, float& right, float bitDepth, float scale) noexcept
{
    if (bitsOf (bitDepth) != derived.bitDepthBits || bitsOf (scale) != derived.scaleBits)
        updateDerived (bitDepth, scale);

    const float steps = derived.steps;

    // Recursive (first-order high-passed) dither, the same value for both channels.
    const float u = seed.nextUnipolar();
    const float d = (u - 0.5f - ditherMemory) * 0.5f;
    ditherMemory = d;

    const float ditherStep = d * derived.stepReciprocal;
    const float inverseScale = derived.inverseScale;
    left = roundToEven ((left * scale + ditherStep) * steps) / steps * inverseScale;
    right = roundToEven ((right * scale + ditherStep) * steps) / steps * inverseScale;
}
