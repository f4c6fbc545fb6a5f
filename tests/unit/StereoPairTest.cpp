#include "engine/dsp/FastMath.h"
#include "engine/dsp/Filter2.h"
#include "engine/dsp/FilterMoog24.h"
#include "engine/dsp/QelBitReduction.h"
#include "engine/dsp/Tube.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

// The delay models run their stereo blocks through pair forms that compute both channels
// together in SSE registers, and the lo-fi stage keeps what it derives from its settings. None
// of this may change a single output bit: each test runs the pair (or cached) form against the
// single-channel (or freshly computed) form on the same input.
namespace
{
    std::uint32_t bitsOf (float x)
    {
        std::uint32_t bits;
        std::memcpy (&bits, &x, sizeof (bits));
        return bits;
    }

    // Bit for bit; any NaN matches any NaN (the models drop a non-finite echo anyway).
    ::testing::AssertionResult sameBits (float expected, float actual)
    {
        if (bitsOf (expected) == bitsOf (actual) || (std::isnan (expected) && std::isnan (actual)))
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "expected " << expected << " (0x" << std::hex << bitsOf (expected)
                                             << "), got " << actual << " (0x" << bitsOf (actual) << ")";
    }

    // Noise with bursts: quiet, full scale, far beyond full scale, and a few non-finite samples.
    std::vector<float> testInput (int length, float peak, std::uint32_t seed)
    {
        std::vector<float> x (static_cast<size_t> (length));
        auto state = seed;
        for (int n = 0; n < length; ++n)
        {
            state = state * 1664525u + 1013904223u;
            const auto noise = static_cast<float> (state >> 8) / 8388608.0f - 1.0f;
            const auto burst = (n / 500) % 4 == 3 ? 50.0f : 1.0f;
            x[static_cast<size_t> (n)] = noise * peak * burst;
        }
        return x;
    }

    float lane (__m128 v, int index)
    {
        alignas (16) float lanes[4];
        _mm_store_ps (lanes, v);
        return lanes[index];
    }

    struct ModulatedSettings
    {
        float cutoffL, cutoffR, resonance;
    };

    // Cutoffs moving against each other and a resonance moving over its whole range.
    ModulatedSettings settingsAt (int n, float baseCutoff, float resonanceDepth)
    {
        const auto phase = static_cast<float> (n) * 0.0021f;
        return { std::min (1.0f, std::max (0.0f, baseCutoff + 0.3f * std::sin (phase))),
                 std::min (1.0f, std::max (0.0f, baseCutoff - 0.3f * std::sin (1.3f * phase))),
                 resonanceDepth * (0.5f + 0.5f * std::sin (0.7f * phase)) };
    }
}

TEST (StereoPair, LaneWiseFastPowerOfTwoAndSineMatchTheScalarFormsOverTheWholeFloatRange)
{
    std::vector<float> arguments { 0.0f, -0.0f, -126.0f, -126.5f, 128.0f, 127.99999f, -1.0f, 1.0f, 0.5f, -0.5f,
                                   std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                                   std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::max(),
                                   std::numeric_limits<float>::denorm_min() };
    for (std::uint64_t pattern = 0; pattern < (1ull << 32); pattern += 4099)
    {
        const auto bits = static_cast<std::uint32_t> (pattern);
        float value;
        std::memcpy (&value, &bits, sizeof (value));
        arguments.push_back (value);
    }
    for (float z = -140.0f; z < 140.0f; z += 0.0137f)
        arguments.push_back (z);

    for (size_t i = 0; i + 4 <= arguments.size(); i += 4)
    {
        const auto v = _mm_loadu_ps (&arguments[i]);
        const auto pow2 = fastPow2 (v);
        for (int k = 0; k < 4; ++k)
            ASSERT_TRUE (sameBits (fastPow2 (arguments[i + static_cast<size_t> (k)]), lane (pow2, k)))
                << "fastPow2 (" << arguments[i + static_cast<size_t> (k)] << ")";

        // The ladder prewarps with arguments between 0 and pi (plus pi/2).
        const auto h = _mm_set_ps (-3.1415927f, 4.712389f, 1.0e-6f, 0.0f) + _mm_set1_ps (std::fmod (std::abs (arguments[i]), 3.1415927f));
        const auto sine = parabolicSine (h);
        for (int k = 0; k < 4; ++k)
            ASSERT_TRUE (sameBits (parabolicSine (lane (h, k)), lane (sine, k))) << "parabolicSine (" << lane (h, k) << ")";
    }
}

TEST (StereoPair, SignSelectionAndClampsMatchTheirConditionalExpressions)
{
    const float values[] = { -2.0f, -1.0f, -0.99999994f, -0.0f, 0.0f, 1.0e-30f, 0.5f, 1.0f, 1.0000001f, 7.0f,
                             std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                             std::numeric_limits<float>::quiet_NaN() };
    for (float a : values)
        for (float b : values)
        {
            ASSERT_TRUE (sameBits (a > b ? a : b, maxSse (a, b))) << a << ", " << b;
            ASSERT_TRUE (sameBits (a < b ? a : b, minSse (a, b))) << a << ", " << b;
            ASSERT_TRUE (sameBits (a > b ? 1.0f : 1.001f, selectGreater (a, b, 1.0f, 1.001f))) << a << ", " << b;
        }
}

TEST (StereoPair, StereoFilter2SoundsBitForBitAsTwoFilter2s)
{
    struct Case
    {
        float peak, baseCutoff, resonanceDepth, inputScale;
        std::int32_t seedL, seedR;
    };
    const Case cases[] = {
        { 0.5f, 0.6f, 1.0f, 1.0f, 1, 1 },           // ordinary signal, resonance up to full
        { 1.0f, 1.0f, 1.0f, 0.459375f, 1, 2 },      // 96 kHz input scale, loud bursts, own jitter
        { 4.0f, 0.2f, 0.9f, 0.5f, 3, 1 },           // far beyond full scale
    };
    for (const auto& c : cases)
    {
        StereoFilter2 stereo (c.seedL, c.seedR);
        Filter2 left (c.seedL), right (c.seedR);
        stereo.setCutoffInputScale (c.inputScale);
        left.cutoffInputScale = right.cutoffInputScale = c.inputScale;
        const auto inL = testInput (6000, c.peak, 11);
        const auto inR = testInput (6000, c.peak, 23);
        for (int n = 0; n < 6000; ++n)
        {
            if (n == 4000)
            {
                // A clear also returns the input scale to 1.
                stereo.clear();
                left.clear();
                right.clear();
            }
            const auto s = settingsAt (n, c.baseCutoff, c.resonanceDepth);
            float l = inL[static_cast<size_t> (n)], r = inR[static_cast<size_t> (n)];
            float expectedL = l, expectedR = r;
            stereo.process (l, r, s.cutoffL, s.cutoffR, s.resonance);
            left.process (&expectedL, s.cutoffL, s.resonance);
            right.process (&expectedR, s.cutoffR, s.resonance);
            ASSERT_TRUE (sameBits (expectedL, l)) << "left, sample " << n << ", peak " << c.peak;
            ASSERT_TRUE (sameBits (expectedR, r)) << "right, sample " << n << ", peak " << c.peak;
        }
    }
}

TEST (StereoPair, FilterMoog24PairCallsSoundBitForBitAsSingleCalls)
{
    struct Case
    {
        float sampleRate, peak, baseCutoff, resonanceDepth;
    };
    const Case cases[] = {
        { 44100.0f, 0.5f, 0.6f, 1.0f },
        { 96000.0f, 1.0f, 0.9f, 1.0f },
        { 44100.0f, 8.0f, 0.3f, 0.5f }, // the tanh's fast power of two reaches its limits
        { 22050.0f, 1.0f, 1.0f, 0.0f }, // the cutoff limit at 0.45 of the rate
    };
    for (const auto& c : cases)
        for (const bool special : { false, true })
        {
            FilterMoog24 pairL (c.sampleRate), pairR (c.sampleRate), singleL (c.sampleRate), singleR (c.sampleRate);
            const auto inL = testInput (6000, c.peak, 5);
            const auto inR = testInput (6000, c.peak, 9);
            const auto sideL = testInput (6000, 0.7f, 13);
            const auto sideR = testInput (6000, 0.7f, 17);
            for (int n = 0; n < 6000; ++n)
            {
                if (n == 3000)
                {
                    pairR.clear();
                    singleR.clear();
                }
                const auto s = settingsAt (n, c.baseCutoff, c.resonanceDepth);
                const auto i = static_cast<size_t> (n);
                float l = inL[i], r = inR[i], expectedL = l, expectedR = r;
                float sl = sideL[i], sr = sideR[i], expectedSideL = sl, expectedSideR = sr;
                if (special)
                {
                    FilterMoog24::processSpecialPair (pairL, pairR, l, r, sl, sr, s.cutoffL, s.cutoffR, s.resonance);
                    singleL.processSpecial (&expectedL, &expectedSideL, s.cutoffL, s.resonance);
                    singleR.processSpecial (&expectedR, &expectedSideR, s.cutoffR, s.resonance);
                }
                else
                {
                    FilterMoog24::processPair (pairL, pairR, l, r, s.cutoffL, s.cutoffR, s.resonance);
                    singleL.process (&expectedL, s.cutoffL, s.resonance);
                    singleR.process (&expectedR, s.cutoffR, s.resonance);
                }
                ASSERT_TRUE (sameBits (expectedL, l)) << "left, sample " << n << ", rate " << c.sampleRate;
                ASSERT_TRUE (sameBits (expectedR, r)) << "right, sample " << n << ", rate " << c.sampleRate;
                ASSERT_TRUE (sameBits (expectedSideL, sl)) << "left side, sample " << n;
                ASSERT_TRUE (sameBits (expectedSideR, sr)) << "right side, sample " << n;
            }
        }
}

TEST (StereoPair, StereoTubeSoundsBitForBitAsTwoTubes)
{
    for (const float peak : { 0.3f, 1.0f, 20.0f })
    {
        StereoTube stereo;
        Tube left, right;
        const auto inL = testInput (5000, peak, 3);
        const auto inR = testInput (5000, peak, 4);
        for (int n = 0; n < 5000; ++n)
        {
            const auto drive = 0.05f + 0.25f * static_cast<float> (n % 1000) / 1000.0f;
            float l = inL[static_cast<size_t> (n)], r = inR[static_cast<size_t> (n)];
            const auto expectedL = left.process (l, drive);
            const auto expectedR = right.process (r, drive);
            stereo.process (l, r, drive);
            ASSERT_TRUE (sameBits (expectedL, l)) << "left, sample " << n << ", peak " << peak;
            ASSERT_TRUE (sameBits (expectedR, r)) << "right, sample " << n << ", peak " << peak;
        }
    }
}

TEST (StereoPair, QuantiserGivesTheSameValuesWhateverSettingsCameBefore)
{
    // The quantiser keeps the step count of the settings it last saw; changing the bit depth or
    // the scale on any call must give what the settings give when computed afresh.
    const float bitDepths[] = { 1.0f, 0.0f, 0.5f, 0.5f, 0.99f, -0.0f, 0.2727f, 0.9999f };
    const float scales[] = { 1.0f, 0.2f };
    QelBitReduction cached, reference;
    const auto input = testInput (4000, 1.0f, 21);
    for (int n = 0; n < 4000; ++n)
    {
        const auto bitDepth = bitDepths[(n / 3) % 8];
        const auto scale = scales[(n / 7) % 2];
        float l = input[static_cast<size_t> (n)], r = -0.5f * l;
        cached.quantise (l, r, bitDepth, scale);

        // The quantiser's arithmetic with everything derived on the spot.
        float expectedL = input[static_cast<size_t> (n)], expectedR = -0.5f * expectedL;
        const float steps = QelBitReduction::stepCountForSetting (bitDepth);
        const float u = reference.seed.nextUnipolar();
        const float d = (u - 0.5f - reference.ditherMemory) * 0.5f;
        reference.ditherMemory = d;
        const float ditherStep = d * (1.0f / steps);
        const float inverseScale = 1.0f / scale;
        expectedL = roundToEven ((expectedL * scale + ditherStep) * steps) / steps * inverseScale;
        expectedR = roundToEven ((expectedR * scale + ditherStep) * steps) / steps * inverseScale;

        ASSERT_TRUE (sameBits (expectedL, l)) << "sample " << n << ", bit depth " << bitDepth << ", scale " << scale;
        ASSERT_TRUE (sameBits (expectedR, r)) << "sample " << n;
    }
}
