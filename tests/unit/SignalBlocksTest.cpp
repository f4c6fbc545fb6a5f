/*
 * Unit tests pin the engine's DSP blocks to exact values. The blocks covered are the fast
 * power-of-two and rational tanh approximations, the seeded random generator and the LFO built on
 * it, lo-fi bit and sample-rate reduction, the ducking compressor, the state-variable filter, two
 * ladder filters, the saturators and a one-pole high-pass. Tests construct a block, drive it with
 * a synthetic signal, and compare either public coefficient and state fields or the output against
 * closed-form numbers. The anonymous-namespace helpers measure a tone's amplitude by correlation
 * and check a run for non-finite values. They also hold a reference copy of the nonlinear ladder
 * that Filter2 must reproduce sample for sample for inputs within full scale.
 */
#include "engine/dsp/FastMath.h"
#include "engine/dsp/Filter2.h"
#include "engine/dsp/FilterMoog24.h"
#include "engine/dsp/OnePoleHighPass.h"
#include "engine/dsp/QelBitReduction.h"
#include "engine/dsp/QelCompressor.h"
#include "engine/dsp/QelLfo.h"
#include "engine/dsp/QelRandom.h"
#include "engine/dsp/QelSaturation.h"
#include "engine/dsp/StateVariableFilter.h"
#include "engine/dsp/Tube.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

namespace
{
    // Kept in double because sample indices reach 16384 and the helpers multiply the index into
    // the phase.
    constexpr double twoPi = 6.283185307179586;

    // Amplitude of the frequency component f (cycles per sample) in x[start..], by correlation
    // over a whole number of its cycles.
    double amplitudeAt (const std::vector<float>& x, double f, size_t start)
    {
        // Counts the whole cycles of f that fit after start; for example, 8192 samples at f =
        // 1000/44100 give floor(185.76) = 185. start must be below x.size().
        const double cycles = std::floor (static_cast<double> (x.size() - start) * f);
        // The window ends at the sample nearest 185 whole cycles, about 8158 samples after start,
        // so the sums carry no partial cycle.
        const auto end = start + static_cast<size_t> (std::round (cycles / f));
        // These are the real and imaginary parts of a single-bin DFT at f, with the phase measured
        // from absolute sample 0.
        double re = 0.0, im = 0.0;
        for (size_t i = start; i < end; ++i)
        {
            re += x[i] * std::cos (twoPi * f * static_cast<double> (i));
            im -= x[i] * std::sin (twoPi * f * static_cast<double> (i));
        }
        // A sinusoid of amplitude A correlates to A·N/2 over N samples, so twice the magnitude
        // divided by N returns A.
        return 2.0 * std::hypot (re, im) / static_cast<double> (end - start);
    }

    // Returns true for an empty vector. It catches inf or NaN anywhere in a long run.
    bool allFinite (const std::vector<float>& x)
    {
        for (auto v : x)
            if (! std::isfinite (v))
                return false;
        return true;
    }
} // namespace

//==============================================================================
// Fast approximations

TEST (FastPow2, MatchesItsReferenceValues)
{
    struct Row { float z; float expected; };
    // The expected values carry fastPow2's own error, for example 0.50001144 at z = −1 instead of
    // 0.5. The tolerance is 2e-5 relative to each expected value.
    const Row rows[] = { { 0.0f, 1.0f }, { 1.0f, 2.0f }, { -1.0f, 0.50001144f }, { 8.0f, 255.998f }, { 0.5f, 1.4142135f } };
    for (const auto& row : rows)
        EXPECT_NEAR (fastPow2 (row.z), row.expected, std::abs (row.expected) * 2.0e-5f) << "z = " << row.z;
}

TEST (FastPow2, StaysWithinOneHundredthOfAPercentOfExp2OverTheWholeFloatRange)
{
    // A step of 0.0371 samples about 6850 non-integer exponents across the normal float range, so
    // the points between integers are covered too.
    for (float z = -125.9f; z < 127.9f; z += 0.0371f)
        ASSERT_NEAR (fastPow2 (z) / std::exp2 (z), 1.0f, 1.0e-4f) << "z = " << z;
}

TEST (FastPow2, ExponentsBeyondTheFloatRangeSaturateInsteadOfOverflowing)
{
    // This is the reference just below the overflow point. Larger exponents must give finite
    // results no smaller than it, so the curve clamps instead of overflowing.
    const float previous = fastPow2 (127.99f);
    for (float z : { 128.0f, 128.5f, 200.0f, 1.0e10f, std::numeric_limits<float>::max() })
    {
        const float result = fastPow2 (z);
        EXPECT_TRUE (std::isfinite (result)) << "z = " << z;
        EXPECT_GE (result, previous) << "z = " << z;
    }
    for (float z : { -126.0f, -127.5f, -1.0e10f, -std::numeric_limits<float>::max() })
    {
        const float result = fastPow2 (z);
        EXPECT_GT (result, 0.0f) << "z = " << z;
        // Below −126 the result only has to stay positive and under 1.2e-38, which is near the
        // smallest normal float.
        EXPECT_LE (result, 1.2e-38f) << "z = " << z;
    }
}

// The rational approximation is checked where its value is a simple fraction, and for large
// arguments it must approach but never exceed 1.
TEST (RationalTanh, GivesTheRationalValuesAndStaysBelowOne)
{
    EXPECT_FLOAT_EQ (rationalTanh (0.0f), 0.0f);
    EXPECT_FLOAT_EQ (rationalTanh (1.0f), 5.0f / 11.0f);
    EXPECT_FLOAT_EQ (rationalTanh (2.0f), 8.0f / 11.0f);
    // Checks odd symmetry: the value at −1 must be the exact negation of the value at 1.
    EXPECT_FLOAT_EQ (rationalTanh (-1.0f), -rationalTanh (1.0f));
    for (float v : { 10.0f, 1.0e3f, 1.0e6f })
    {
        EXPECT_LE (rationalTanh (v), 1.0f);
        EXPECT_GT (rationalTanh (v), 0.99f);
    }
}

//==============================================================================
// Random generator, LFO

TEST (QelRandom, SequenceFromSeedOneMultipliesBy16807WithTwosComplementWrap)
{
    QelRandom random;
    // Starts from seed 1. Each next() multiplies the 32-bit state by 16807 and keeps the low 32
    // bits as a signed value: 16807² = 282475249, and the fourth value wraps negative.
    const std::int32_t expected[] = { 16807, 282475249, 1622647863, -1199696159, 1578110407, 1878557649 };
    for (auto value : expected)
        EXPECT_EQ (random.next(), value);
}

TEST (QelRandom, CopiesAndResetsCarryTheState)
{
    QelRandom a;
    a.next();
    // Copy construction duplicates the state, so both generators produce the same next value.
    QelRandom b (a);
    EXPECT_EQ (a.next(), b.next());
    a.reset (1);
    // Exact equality holds because 16807 × 2^−31 is representable. nextBipolar keeps the sign of
    // the state, giving values in [−1, 1).
    EXPECT_EQ (a.nextBipolar(), 16807.0f * QelRandom::twoToMinus31);
    EXPECT_FLOAT_EQ (a.nextBipolar(), 282475249.0f * QelRandom::twoToMinus31);
    EXPECT_FLOAT_EQ (a.nextUnipolar(), 1622647863.0f * QelRandom::twoToMinus31);
    // nextUnipolar masks the sign bit before scaling, so the negative fourth draw becomes a value
    // in [0, 1).
    EXPECT_FLOAT_EQ (a.nextUnipolar(), static_cast<float> (-1199696159 & 0x7fffffff) * QelRandom::twoToMinus31);
}

namespace
{
    // Value of a waveform at a phase (rate 0 leaves the phase where it is).
    float lfoValueAt (LfoMode mode, float phase)
    {
        QelLfo lfo;
        lfo.setSampleRate (48000.0f);
        lfo.phase = phase;
        // Rate 0 adds nothing to the phase, so tick returns the waveform exactly at the given
        // phase.
        return lfo.tick (mode, 0.0f);
    }
} // namespace

TEST (QelLfo, WaveformsGiveTheirValuesAtKeyPhases)
{
    struct Row { LfoMode mode; float phase; float expected; float tolerance; };
    // The rows fix the waveform shapes. Triangle starts at +1 and reaches −1 at half a cycle. Saw
    // is 2·phase − 1. Square switches from +1 to −1 at 0.5. Out-of-range modes 6 and −1 give 0.
    const Row rows[] = {
        { LfoMode::triangle, 0.0f, 1.0f, 0.0f },      { LfoMode::triangle, 0.25f, 0.0f, 0.0f },
        { LfoMode::triangle, 0.5f, -1.0f, 0.0f },     { LfoMode::triangle, 0.75f, 0.0f, 0.0f },
        // The parabolic sine peaks at 0.2230851 + 0.77633023, just below 1.
        { LfoMode::sine, 0.0f, 0.0f, 1.0e-6f },       { LfoMode::sine, 0.25f, 0.99941533f, 1.0e-6f },
        { LfoMode::sine, 0.5f, 0.0f, 1.0e-6f },       { LfoMode::sine, 0.75f, -0.99941533f, 1.0e-6f },
        { LfoMode::sine, 0.125f, 0.70710678f, 2.0e-3f },
        { LfoMode::square, 0.49f, 1.0f, 0.0f },       { LfoMode::square, 0.5f, -1.0f, 0.0f },
        { LfoMode::saw, 0.0f, -1.0f, 0.0f },          { LfoMode::saw, 0.5f, 0.0f, 0.0f },
        { LfoMode::saw, 0.75f, 0.5f, 0.0f },
        { static_cast<LfoMode> (6), 0.3f, 0.0f, 0.0f }, { static_cast<LfoMode> (-1), 0.3f, 0.0f, 0.0f },
    };
    for (const auto& row : rows)
        EXPECT_NEAR (lfoValueAt (row.mode, row.phase), row.expected, row.tolerance)
            << "mode " << static_cast<int> (row.mode) << " phase " << row.phase;
}

TEST (QelLfo, SineApproximationStaysWithinATenthOfAPercentOfTheSine)
{
    // Checks 1000 phases against sin(2πp) with a tolerance of 1.2e-3.
    for (float p = 0.0f; p < 1.0f; p += 0.001f)
        ASSERT_NEAR (lfoValueAt (LfoMode::sine, p), std::sin (twoPi * p), 1.2e-3) << "phase " << p;
}

TEST (QelLfo, ValueIsTakenBeforeTheWrapAndTheWrapKeepsTheRemainder)
{
    QelLfo lfo;
    lfo.setSampleRate (10.0f);
    lfo.phase = 0.9f;
    // At a 10 Hz sample rate, a rate of 3 advances the phase by 0.3. So 0.9 + 0.3 = 1.2, and the
    // saw read before wrapping is 2 × 1.2 − 1 = 1.4.
    EXPECT_NEAR (lfo.tick (LfoMode::saw, 3.0f), 1.4f, 1.0e-6f); // phase 1.2 before the wrap
    // The wrap subtracts one cycle and keeps the remainder 0.2 rather than resetting to 0.
    EXPECT_NEAR (lfo.phase, 0.2f, 1.0e-6f);

    lfo.tick (LfoMode::triangle, -5.0f); // a negative rate does not move the phase
    EXPECT_NEAR (lfo.phase, 0.2f, 1.0e-6f);
}

TEST (QelLfo, SampleAndHoldChangesOnlyOnTheTickThatEndsTheCycle)
{
    QelLfo lfo;
    // At a 4 Hz sample rate and rate 1 the phase steps 0.25 per tick, so the fourth tick is the
    // first to reach 1.0.
    lfo.setSampleRate (4.0f);
    // The held value starts as the first draw of seed 1. Construction has already used one draw,
    // so the fourth tick returns the second.
    const float initial = 16807.0f * QelRandom::twoToMinus31;
    EXPECT_EQ (lfo.heldValue, initial);

    EXPECT_EQ (lfo.tick (LfoMode::sampleAndHold, 1.0f), initial); // 0.25
    EXPECT_EQ (lfo.tick (LfoMode::sampleAndHold, 1.0f), initial); // 0.5
    EXPECT_EQ (lfo.tick (LfoMode::sampleAndHold, 1.0f), initial); // 0.75
    EXPECT_FLOAT_EQ (lfo.tick (LfoMode::sampleAndHold, 1.0f), 282475249.0f * QelRandom::twoToMinus31); // 1.0

    QelLfo frozen;
    // With rate 0 the cycle never ends, so the held value never changes over 1000 ticks.
    frozen.setSampleRate (48000.0f);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ (frozen.tick (LfoMode::sampleAndHold, 0.0f), initial);
}

TEST (QelLfo, TwoLfosResetToSeedOneGiveIdenticalNoise)
{
    QelLfo left, right;
    left.tick (LfoMode::noise, 1.0f); // the two generators start out of step
    left.seed.reset (1);
    right.seed.reset (1);
    // After both seeds are reset, left's next noise tick returns the first draw of seed 1.
    EXPECT_FLOAT_EQ (left.tick (LfoMode::noise, 1.0f), 16807.0f * QelRandom::twoToMinus31);
    // Right ticks once so that both streams are at the same draw before the comparison.
    right.tick (LfoMode::noise, 1.0f);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ (left.tick (LfoMode::noise, 1.0f), right.tick (LfoMode::noise, 1.0f));
}

//==============================================================================
// Lo-fi stage

TEST (QelBitReduction, StepCountFollowsTheFastPowerOfTwo)
{
    struct Row { int bits; float steps; };
    // Step counts follow fastPow2(bits) − 1 rather than the exact 2^bits − 1, so the approximation
    // shows: 15 bits give 32766, not 32767.
    const Row rows[] = { { 2, 3.0f }, { 8, 255.0f }, { 14, 16383.0f }, { 15, 32766.0f }, { 16, 65534.0f }, { 24, 16776703.0f } };
    for (const auto& row : rows)
    {
        // Settings 0..1 map linearly onto 2..24 bits in 22 equal steps; for example, 8 bits is
        // setting 6/22.
        const float setting = static_cast<float> (row.bits - 2) / 22.0f;
        EXPECT_EQ (QelBitReduction::bitsForSetting (setting), row.bits);
        EXPECT_EQ (QelBitReduction::stepCountForSetting (setting), row.steps) << row.bits << " bits";
    }
    EXPECT_EQ (QelBitReduction::bitsForSetting (0.0f), 2);
    // 0.9999 sits at 23.998 on the bit scale and still gives 24, so the mapping rounds rather than
    // truncates.
    EXPECT_EQ (QelBitReduction::bitsForSetting (0.9999f), 24);
}

TEST (QelBitReduction, DitherIsRecursiveAndSharedByBothChannels)
{
    QelBitReduction lofi;
    double memory = 0.0;
    const std::int32_t draws[] = { 16807, 282475249, 1622647863, -1199696159 };
    for (auto draw : draws)
    {
        // Each draw is masked to its low 31 bits and divided by 2^31, giving u in [0, 1).
        const double u = static_cast<double> (draw & 0x7fffffff) / 2147483648.0;
        // Mirrors the dither recursion. Each quantise call uses one draw and sets memory to half
        // of (u − 0.5 − memory). The first draw gives u ≈ 7.8e-6 and memory ≈ −0.25.
        memory = (u - 0.5 - memory) * 0.5;
        float left = 0.3f, right = 0.3f;
        lofi.quantise (left, right, 1.0f, 1.0f);
        EXPECT_NEAR (lofi.ditherMemory, memory, 1.0e-6);
        // One draw per call serves both channels, so equal inputs give equal outputs.
        EXPECT_EQ (left, right);
    }
    EXPECT_NEAR (lofi.ditherMemory, memory, 1.0e-6);
}

TEST (QelBitReduction, InputStageAtTwoBitsRoundsFullScaleToZeroOrFiveThirds)
{
    // 1.0 × 0.2 × 3 = 0.6 plus the dither: the first dither (−0.25) rounds down to 0, the
    // second (−0.059) up to 1, which the ×5 after quantising turns into 5/3.
    QelBitReduction lofi;
    float left = 1.0f, right = -1.0f;
    lofi.quantise (left, right, 0.0f, 0.2f);
    EXPECT_EQ (left, 0.0f);
    left = 1.0f;
    right = -1.0f;
    // The second dither is about −0.059, so −0.6 − 0.059 rounds to −1 and the right channel
    // mirrors the left at −5/3.
    lofi.quantise (left, right, 0.0f, 0.2f);
    EXPECT_FLOAT_EQ (left, 5.0f / 3.0f);
    EXPECT_FLOAT_EQ (right, -5.0f / 3.0f);
}

TEST (QelBitReduction, QuantisedValuesLieOnTheStepGrid)
{
    QelBitReduction lofi;
    const float setting = 6.0f / 22.0f; // 8 bits, 255 steps
    // Each output times 255 must be an integer within 1e-3. It must also lie within 1.5 steps of
    // the input, because the dither can move rounding past the nearest step.
    for (int i = 0; i < 200; ++i)
    {
        const float x = std::sin (0.1f * static_cast<float> (i)) * 0.9f;
        float left = x, right = -x;
        lofi.quantise (left, right, setting, 1.0f);
        const float level = left * 255.0f;
        ASSERT_NEAR (level, std::round (level), 1.0e-3f);
        ASSERT_NEAR (left, x, 1.5f / 255.0f);
    }
}

TEST (QelBitReduction, SampleRateHoldTakesANewPairAtTheReducedRate)
{
    {
        QelBitReduction lofi; // r = 0.5 at 48 kHz: every second sample
        std::vector<float> out;
        for (int i = 1; i <= 6; ++i)
        {
            float l = static_cast<float> (i), r = -static_cast<float> (i);
            lofi.holdSampleRate (l, r, 0.5f, 48000.0f);
            out.push_back (l);
            // Right always equals the negated left, so both channels are held together.
            EXPECT_EQ (r, -l);
        }
        // The held pair starts at zero, so the first output is 0. A new pair is then taken on
        // every second sample (2, 4, 6).
        EXPECT_EQ (out, (std::vector<float> { 0.0f, 2.0f, 2.0f, 4.0f, 4.0f, 6.0f }));
    }
    {
        QelBitReduction lofi; // step 0.95 × 48000/44100 > 1 is capped: nothing is held
        float l = 0.7f, r = 0.3f;
        lofi.holdSampleRate (l, r, 0.95f, 44100.0f);
        EXPECT_EQ (l, 0.7f);
        // Because the capped step passes each sample straight through, the hold phase stays at 0.
        EXPECT_EQ (lofi.holdPhase, 0.0f);
    }
    {
        QelBitReduction lofi; // r = 0 freezes at the last held pair, zero in a new state
        for (int i = 0; i < 10; ++i)
        {
            float l = 1.0f, r = 1.0f;
            lofi.holdSampleRate (l, r, 0.0f, 48000.0f);
            ASSERT_EQ (l, 0.0f);
        }
    }
}

//==============================================================================
// Ducking compressor

namespace
{
    // Configured as the engine does for a sample rate.
    void configure (QelCompressor& compressor, float rate)
    {
        compressor.setSampleRate (rate);
        // A slope of −0.95 reduces each decibel over the threshold by 0.95 dB; see the curve rows
        // below.
        compressor.slope = -0.95f;
        compressor.ratio = 20.0f;
        // Attack and release times become per-sample coefficients 1 − exp(−1/(t·fs)): 0.02 s is
        // 882 samples and 0.05 s is 2205 samples at 44.1 kHz.
        compressor.setAttackTime (0.02f);
        compressor.setReleaseTime (0.05f);
    }
} // namespace

TEST (QelCompressor, EngineConfigurationGivesItsCoefficientsAndQuarterSecondLine)
{
    QelCompressor compressor;
    // Until setSampleRate is called there is no delay line, and the threshold defaults to −10 dB.
    EXPECT_EQ (compressor.gainDelayLine, nullptr);
    EXPECT_EQ (compressor.threshold, -10.0f);

    configure (compressor, 44100.0f);
    EXPECT_NEAR (compressor.attackCoefficient, 1.0 - std::exp (-1.0 / 882.0), 1.0e-7);
    EXPECT_NEAR (compressor.releaseCoefficient, 1.0 - std::exp (-1.0 / 2205.0), 1.0e-7);
    ASSERT_NE (compressor.gainDelayLine, nullptr);
    // The line holds a quarter second: 0.25 × 44100 = 11025 entries.
    EXPECT_EQ (compressor.gainDelayLine->length, 11025);
    EXPECT_EQ (compressor.gainDelayLine->values.size(), 11025u);
}

TEST (QelCompressor, GainCurvesHaveAHardKnee)
{
    QelCompressor compressor;
    configure (compressor, 44100.0f);
    compressor.threshold = -30.0f;

    struct Row { float x; float expected; };
    // applyCharacteristic maps x ≤ 0 to 0 and positive x to −0.95·x (10 → −9.5, 30 → −28.5), a
    // hard knee at 0.
    for (const Row& row : { Row { -20.0f, 0.0f }, Row { 0.0f, 0.0f }, Row { 10.0f, -9.5f }, Row { 30.0f, -28.5f } })
    {
        float x = row.x;
        compressor.applyCharacteristic (x);
        EXPECT_FLOAT_EQ (x, row.expected) << "x = " << row.x;
    }

    // The upward curve compresses below its threshold (10 dB), the downward one expands below
    // the threshold; both leave levels above their thresholds alone.
    for (const Row& row : { Row { -10.0f, 9.0f }, Row { 20.0f, 20.0f } })
    {
        float x = row.x;
        compressor.applyCharacteristicUpwards (x);
        EXPECT_FLOAT_EQ (x, row.expected) << "upwards x = " << row.x;
    }
    for (const Row& row : { Row { -31.0f, -50.0f }, Row { -10.0f, -10.0f } })
    {
        float x = row.x;
        compressor.applyCharacteristicDownwards (x);
        EXPECT_FLOAT_EQ (x, row.expected) << "downwards x = " << row.x;
    }
}

TEST (QelCompressor, SteadyFullScaleInputSettlesAtNineteenTwentiethsOfTheExcess)
{
    QelCompressor compressor;
    configure (compressor, 44100.0f);
    compressor.threshold = -30.0f; // ducking amount 0.5

    float gain = 1.0f;
    for (int i = 0; i < 44100; ++i)
        gain = compressor.computeDuckingGain (1.0f, -0.5f);

    // A full-scale input is 0 dB, 30 dB over the −30 dB threshold, so the envelope settles at
    // −0.95 × 30 = −28.5.
    EXPECT_NEAR (compressor.envelope, -28.5f, 1.0e-3f);
    // The gain is fastPow2(−28.5 × 0.05 × 3.3218646) = 2^−4.734 ≈ 0.0376.
    EXPECT_NEAR (gain, 0.0376f, 1.0e-4f);
    // currentGain keeps the value last returned.
    EXPECT_EQ (compressor.currentGain, gain);
}

TEST (QelCompressor, GainFollowsTheEnvelopeOneSampleLate)
{
    QelCompressor compressor;
    configure (compressor, 44100.0f);
    compressor.threshold = -30.0f;

    EXPECT_EQ (compressor.computeDuckingGain (1.0f, 1.0f), 1.0f); // the delayed value is still 0 dB
    const float firstEnvelope = compressor.envelope;
    // After one call the envelope has taken a single attack step from 0 toward −28.5.
    EXPECT_NEAR (firstEnvelope, -28.5f * compressor.attackCoefficient, 1.0e-5f);
    // The second call returns the gain for the envelope the first call produced, read back through
    // the delay.
    EXPECT_EQ (compressor.computeDuckingGain (1.0f, 1.0f), fastPow2 (firstEnvelope * 0.05f * 3.3218646f));
}

TEST (QelCompressor, SilenceIsMinus100DecibelsAndNoReduction)
{
    QelCompressor compressor;
    configure (compressor, 44100.0f);
    compressor.threshold = -60.0f;
    // Zero input is taken as −100 dB, far below the −60 dB threshold, so the gain stays exactly 1
    // and the envelope stays 0.
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ (compressor.computeDuckingGain (0.0f, 0.0f), 1.0f);
    EXPECT_EQ (compressor.envelope, 0.0f);
}

TEST (QelCompressor, GainChangeAtOrBelowMinus100DecibelsGivesSilence)
{
    QelCompressor compressor;
    configure (compressor, 44100.0f);
    compressor.makeupGain = -100.0f;
    // A −100 dB makeup pushes the total change to the floor, where the gain is exactly 0 rather
    // than a tiny positive number.
    EXPECT_EQ (compressor.computeDuckingGain (0.1f, 0.1f), 0.0f);
    EXPECT_EQ (compressor.currentGain, 0.0f);
}

TEST (QelCompressor, NewSampleRateKeepsTheEnvelopeAndToleratesAnEmptyLine)
{
    QelCompressor compressor;
    configure (compressor, 44100.0f);
    compressor.threshold = -30.0f;
    for (int i = 0; i < 1000; ++i)
        compressor.computeDuckingGain (1.0f, 1.0f);
    const float envelope = compressor.envelope;

    compressor.setSampleRate (96000.0f);
    // A new rate resizes the line (0.25 × 96000 = 24000) but keeps the envelope built up at the
    // old rate.
    EXPECT_EQ (compressor.envelope, envelope);
    EXPECT_EQ (compressor.gainDelayLine->length, 24000);

    compressor.setSampleRate (2.0f); // below 4 Hz the line is empty
    EXPECT_EQ (compressor.gainDelayLine->length, 0);
    // Even with an empty line, computeDuckingGain must return a finite gain.
    EXPECT_TRUE (std::isfinite (compressor.computeDuckingGain (1.0f, 1.0f)));
}

//==============================================================================
// State-variable filter

TEST (StateVariableFilter, ConstructionValuesAreThoseOfA1000HzLowPassAt44100)
{
    StateVariableFilter filter;
    EXPECT_EQ (filter.cutoff, 1000.0f);
    EXPECT_EQ (filter.Q, 0.70710677f);
    EXPECT_EQ (filter.type, FLT_TYPE::lowPass);
    EXPECT_EQ (filter.inverseSampleRate, 2.2675737e-05f);
    // k is stored as 1/Q, so 1/0.70710677 = 1.4142135.
    EXPECT_EQ (filter.k, 1.4142135f);
    EXPECT_EQ (filter.g, 0.071358688f);

    // A fresh update from the stored settings reproduces exactly the initial coefficients.
    const double a1 = filter.a1, a2 = filter.a2, a3 = filter.a3;
    // Rebuilding from the stored settings must reproduce the constructor's coefficients bit for
    // bit.
    filter.update (filter.cutoff, filter.Q, filter.type);
    EXPECT_EQ (filter.k, 1.4142135f);
    EXPECT_EQ (filter.g, 0.071358688f);
    EXPECT_EQ (filter.a1, a1);
    EXPECT_EQ (filter.a2, a2);
    EXPECT_EQ (filter.a3, a3);
    EXPECT_DOUBLE_EQ (a1, 0.9041521549224854);
    EXPECT_DOUBLE_EQ (a2, 0.06451911168648117);
    EXPECT_DOUBLE_EQ (a3, 0.004603999172207368);
    EXPECT_EQ (filter.m0, 0.0);
    EXPECT_EQ (filter.m1, 0.0);
    // For low pass only the third mix weight is nonzero.
    EXPECT_EQ (filter.m2, 1.0);
}

namespace
{
    // Steady-state gain of a filter type at frequency f (Hz) at 44100 Hz.
    double svfGain (FLT_TYPE type, float cutoff, double f)
    {
        StateVariableFilter filter;
        filter.update (cutoff, 0.70710677f, type);
        std::vector<float> out;
        // Runs 16384 samples and measures only from sample 8192, so the start-up transient is
        // excluded.
        for (int i = 0; i < 16384; ++i)
        {
            // f = 0 feeds a constant 1, and the last output then gives the DC gain.
            float x = f == 0.0 ? 1.0f : static_cast<float> (std::sin (twoPi * f / 44100.0 * i));
            filter.tick (x);
            out.push_back (x);
        }
        if (f == 0.0)
            return out.back();
        return amplitudeAt (out, f / 44100.0, 8192);
    }
} // namespace

TEST (StateVariableFilter, ResponseTypesShapeTheSpectrumAsNamed)
{
    struct Row { FLT_TYPE type; double f; double expected; double tolerance; };
    // At the 1000 Hz cutoff with Q = 1/√2, low pass measures −3 dB (0.7071), band pass measures 1
    // and notch measures 0. All-pass, bell, shelf and tilt measure unity at these frequencies, and
    // peak gives −1 at DC.
    const Row rows[] = {
        { FLT_TYPE::lowPass, 0.0, 1.0, 1.0e-6 },      { FLT_TYPE::lowPass, 1000.0, 0.7071, 2.0e-3 },
        { FLT_TYPE::lowPass, 10000.0, 0.0, 0.02 },    { FLT_TYPE::highPass, 0.0, 0.0, 1.0e-6 },
        { FLT_TYPE::highPass, 10000.0, 1.0, 0.02 },   { FLT_TYPE::bandPass, 1000.0, 1.0, 2.0e-3 },
        { FLT_TYPE::notch, 1000.0, 0.0, 2.0e-3 },     { FLT_TYPE::allPass, 300.0, 1.0, 2.0e-3 },
        { FLT_TYPE::allPass, 5000.0, 1.0, 2.0e-3 },   { FLT_TYPE::bell, 1000.0, 1.0, 2.0e-3 },
        { FLT_TYPE::lowShelf, 100.0, 1.0, 2.0e-3 },   { FLT_TYPE::highShelf, 8000.0, 1.0, 2.0e-3 },
        { FLT_TYPE::tilt, 5000.0, 1.0, 2.0e-3 },      { FLT_TYPE::peak, 0.0, -1.0, 1.0e-6 },
    };
    for (const auto& row : rows)
        EXPECT_NEAR (svfGain (row.type, 1000.0f, row.f), row.expected, row.tolerance)
            << "type " << static_cast<int> (row.type) << " at " << row.f << " Hz";
}

TEST (StateVariableFilter, CutoffAboveNyquistActsAsNyquist)
{
    StateVariableFilter above, atNyquist;
    above.update (30000.0f, 0.70710677f, FLT_TYPE::lowPass);
    atNyquist.update (22050.0f, 0.70710677f, FLT_TYPE::lowPass);
    // A 30000 Hz cutoff is clamped to Nyquist, so g and a1 equal those at 22050 Hz exactly.
    EXPECT_EQ (above.g, atNyquist.g);
    EXPECT_EQ (above.a1, atNyquist.a1);
}

TEST (StateVariableFilter, NegativeOrNaNCutoffFreezesTheStates)
{
    for (float f : { -100.0f, std::numeric_limits<float>::quiet_NaN() })
    {
        StateVariableFilter filter;
        // Fifty samples of 1.0 leave both integrator states nonzero before the cutoff is broken.
        for (int i = 0; i < 50; ++i)
        {
            float x = 1.0f;
            filter.tick (x);
        }
        const double ic1 = filter.ic1eq[0], ic2 = filter.ic2eq[0];
        filter.update (f, 0.70710677f, FLT_TYPE::lowPass);
        // A negative or NaN cutoff sets g to 0. After that the output is the stored ic2 value for
        // any input, and neither state moves.
        EXPECT_EQ (filter.g, 0.0f);
        for (float in : { 0.5f, -3.0f, 10.0f })
        {
            float x = in;
            filter.tick (x);
            EXPECT_EQ (x, static_cast<float> (ic2));
        }
        EXPECT_EQ (filter.ic1eq[0], ic1);
        EXPECT_EQ (filter.ic2eq[0], ic2);
    }
}

TEST (StateVariableFilter, UnknownTypeChangesOnlyG)
{
    StateVariableFilter filter;
    filter.update (5000.0f, 2.0f, FLT_TYPE::highPass);
    const StateVariableFilter before = filter;
    // An unknown type recomputes g from the new cutoff but keeps k, a1 and the mix weights of the
    // earlier high-pass update.
    filter.update (200.0f, 0.5f, static_cast<FLT_TYPE> (10));
    EXPECT_NE (filter.g, before.g);
    EXPECT_EQ (filter.k, before.k);
    EXPECT_EQ (filter.a1, before.a1);
    EXPECT_EQ (filter.m1, before.m1);
    EXPECT_EQ (filter.m2, before.m2);
}

TEST (StateVariableFilter, ChannelsKeepSeparateStatesAndResetClearsThem)
{
    StateVariableFilterMultiChannel<2> stereo;
    StateVariableFilter mono;
    for (int i = 0; i < 20; ++i)
    {
        float pair[2] = { 1.0f, 0.0f };
        stereo.tickAllChannels (pair);
        float x = 1.0f;
        mono.tick (x);
        // Channel 0 must match a mono filter fed the same input. Channel 1, fed zeros, stays 0, so
        // the channels share no state.
        ASSERT_EQ (pair[0], x);
        ASSERT_EQ (pair[1], 0.0f);
    }
    stereo.reset();
    // reset zeroes the integrator states.
    EXPECT_EQ (stereo.ic1eq[0], 0.0);
    EXPECT_EQ (stereo.ic2eq[0], 0.0);
}

//==============================================================================
// Nonlinear ladder (Filter2)

namespace
{
    // The ladder exactly as voiced, without the guards against runaway: the reference for
    // signals within ±1.
    struct UnguardedLadder
    {
        // y1 to y4 are the ladder stages. previousY4 and previousOutput keep last-sample values
        // for averaging and feedback, and cs is the smoothed cutoff.
        float y1 = 0, y2 = 0, y3 = 0, y4 = 0, previousY4 = 0, previousOutput = 0, cs = 0;
        // The jitter stream starts at seed 1. The exact comparison in the test depends on
        // Filter2's default jitter producing the same sequence.
        QelRandom jitter { 1 };

        float process (float in, float cutoff, float res)
        {
            // Each call moves cs 1/30 of the way to the target; for example, starting from 0 with
            // target 0.5 the first value is 0.01667.
            cs = (cs * 29.0f + cutoff * 1.0f) / 30.0f;
            const float fc = cs * cs * 0.63f;
            // acr scales the exponent used for tuning, and rc scales the resonance feedback. Both
            // are polynomials in fc.
            const float acr = 1.873f * (fc * fc * fc) + 0.4955f * (fc * fc) - 0.649f * fc + 0.9988f;
            const float rc = -3.9364f * (fc * fc) + 1.8409f * fc + 0.9968f;
            const float x = -3.1415927f * acr * fc;
            // Power series of e^x through the x^5/120 term.
            const float e = 1.0f + x + x * x * 0.5f + x * x * x * 0.16666667f + x * x * x * x * 0.041666668f
                            + x * x * x * x * x * 0.008333334f;
            const float tune = (1.0f - e) * 40000.0f;
            // Jitter multiplies the feedback by a factor between 1 and 1 + 0.2·cs.
            const float j = 1.0f + jitter.nextUnipolar() * 0.2f * cs;
            const float h = 4e-05f;
            // The input minus the resonance feedback from the previous output is scaled down by h
            // before the nonlinearity.
            const float u = (in - 4.1f * res * j * previousOutput * rc) * h;
            // Four cascaded stages, each driven by the rationalTanh difference between its input
            // and its own state scaled by h.
            y1 = y1 + tune * (rationalTanh (u) - rationalTanh (h * y1));
            y2 = y2 + tune * (rationalTanh (h * y1) - rationalTanh (h * y2));
            y3 = y3 + tune * (rationalTanh (h * y2) - rationalTanh (h * y3));
            y4 = y4 + tune * (rationalTanh (h * y3) - rationalTanh (h * y4));
            // The output is the average of the current and previous fourth-stage values.
            const float m = (previousY4 + y4) * 0.5f;
            previousY4 = y4;
            // A cubic soft clip, with slightly different coefficients for positive and negative m.
            const float out = m - m * m * m * (m > 0.0f ? 0.16686666f : 0.15666626f);
            previousOutput = out;
            // Resonance gain compensation: res 0 gives ×1, res 0.6 gives 1 + 1.8 − 0.756 = 2.044,
            // and res 1 gives 0.5.
            return out * (1.0f + 3.0f * res - 3.5f * (res * res * res));
        }
    };

    struct TestSignal
    {
        const char* name;
        // A plain function pointer, so captureless lambdas can fill the table. Noise draws from
        // the generator passed in.
        float (*sample) (int n, QelRandom& noise);
    };

    // A period of 802 samples is about 55 Hz at 44.1 kHz (44100/802 ≈ 54.99). Binary noise takes
    // the sign of each raw draw.
    const TestSignal fullScaleSignals[] = {
        { "binary noise", [] (int, QelRandom& r) { return r.next() < 0 ? -1.0f : 1.0f; } },
        { "55 Hz square", [] (int n, QelRandom&) { return (n % 802) < 401 ? 1.0f : -1.0f; } },
        { "55 Hz saw", [] (int n, QelRandom&) { return static_cast<float> (n % 802) / 401.0f - 1.0f; } },
        { "2 kHz sine", [] (int n, QelRandom&) { return static_cast<float> (std::sin (twoPi * 2000.0 / 44100.0 * n)); } },
    };
} // namespace

TEST (Filter2, SignalsWithinFullScaleSoundExactlyAsVoiced)
{
    for (const auto& signal : fullScaleSignals)
        for (float cutoff : { 0.1f, 0.5f, 0.8f, 1.0f })
            for (float res : { 0.0f, 0.6f, 1.0f })
            {
                Filter2 filter;
                UnguardedLadder reference;
                // Seed 7 keeps the input noise apart from the reference's jitter stream.
                QelRandom noise (7);
                for (int n = 0; n < 22050; ++n)
                {
                    const float in = signal.sample (n, noise);
                    float io = in;
                    filter.process (&io, cutoff, res);
                    // Every signal, cutoff and resonance combination runs half a second and must
                    // match the reference bit for bit.
                    ASSERT_EQ (io, reference.process (in, cutoff, res))
                        << signal.name << " cutoff " << cutoff << " res " << res << " sample " << n;
                }
            }
}

TEST (Filter2, LoudInputWithFullResonanceStaysFiniteAndBounded)
{
    // Far beyond full scale (as in a delay loop with high feedback) the unguarded ladder's
    // feedback flips sign and runs to inf/NaN within a few hundred samples.
    for (float gain : { 4.0f, 100.0f, 1.0e6f, 1.0e30f })
        for (int wave = 0; wave < 2; ++wave)
        {
            Filter2 filter;
            std::vector<float> out;
            for (int n = 0; n < 44100; ++n)
            {
                float io = gain * (wave == 0 ? ((n % 802) < 401 ? 1.0f : -1.0f) : static_cast<float> (n % 802) / 401.0f - 1.0f);
                filter.process (&io, 1.0f, 1.0f);
                out.push_back (io);
            }
            // Inputs from 4× up to 1e30× full scale, at full cutoff and resonance, must stay
            // finite for a whole second.
            ASSERT_TRUE (allFinite (out)) << "gain " << gain << " wave " << wave;
            for (auto v : out)
                ASSERT_LE (std::abs (v), 2.1f) << "gain " << gain << " wave " << wave;
        }

    UnguardedLadder unguarded;
    float last = 0.0f;
    for (int n = 0; n < 44100; ++n)
        last = unguarded.process (4.0f * ((n % 802) < 401 ? 1.0f : -1.0f), 1.0f, 1.0f);
    // The same 4× square through the reference must end non-finite, so the bounds above do test
    // the runaway case.
    EXPECT_FALSE (std::isfinite (last)) << "the reference no longer shows the runaway";
}

TEST (Filter2, ClearRecoversFromANonFiniteStateAndRestoresTheInputScale)
{
    Filter2 filter;
    filter.cutoffInputScale = 0.5f;
    float io = std::numeric_limits<float>::quiet_NaN();
    // A changed input scale, a NaN input and a NaN cutoff leave the filter in a non-finite state.
    filter.process (&io, std::numeric_limits<float>::quiet_NaN(), 0.5f);

    filter.clear();
    // clear restores the input scale to 1 and the smoothed cutoff to 0.
    EXPECT_EQ (filter.cutoffInputScale, 1.0f);
    EXPECT_EQ (filter.smoothedCutoff, 0.0f);
    for (int n = 0; n < 100; ++n)
    {
        float silent = 0.0f;
        filter.process (&silent, 0.5f, 0.5f);
        // After clear, silence must give exact zeros.
        ASSERT_EQ (silent, 0.0f);
    }
    for (int n = 0; n < 1000; ++n)
    {
        float x = (n % 100) < 50 ? 0.5f : -0.5f;
        filter.process (&x, 0.5f, 0.5f);
        // A ±0.5 square after clear must stay finite.
        ASSERT_TRUE (std::isfinite (x));
    }
}

TEST (Filter2, EachFilterOwnsItsJitterGenerator)
{
    // The output of one filter does not depend on other filters running in between, nor on
    // anything else in the process drawing from the C library's generator.
    Filter2 alone, interleaved, other;
    for (int n = 0; n < 5000; ++n)
    {
        const float in = (n % 200) < 100 ? 0.8f : -0.8f;
        float a = in, b = in, c = -in;
        alone.process (&a, 0.9f, 0.9f);
        other.process (&c, 0.9f, 0.9f);
        (void) std::rand();
        interleaved.process (&b, 0.9f, 0.9f);
        // The calls to other and std::rand in between must not change interleaved's output, which
        // holds only if each instance draws jitter from its own generator.
        ASSERT_EQ (a, b) << "sample " << n;
    }

    // Different seeds give the channels independent jitter.
    Filter2 left (1), right (2);
    bool differs = false;
    for (int n = 0; n < 1000; ++n)
    {
        float l = 0.5f, r = 0.5f;
        left.process (&l, 1.0f, 1.0f);
        right.process (&r, 1.0f, 1.0f);
        differs = differs || l != r;
    }
    // Seeds 1 and 2 give different jitter, so at full resonance the outputs differ at some sample
    // within 1000.
    EXPECT_TRUE (differs);
}

//==============================================================================
// One-pole ladder (FilterMoog24)

TEST (FilterMoog24, ZeroCutoffHoldsTheStagesSoTheOutputRepeats)
{
    FilterMoog24 filter (44100.0f);
    for (int n = 0; n < 500; ++n)
    {
        float x = std::sin (0.05f * static_cast<float> (n));
        filter.process (&x, 0.5f, 0.3f);
    }
    float first = 0.7f;
    // The first call at cutoff 0 sets the output. Later calls at cutoff 0 must repeat it for any
    // input, so neither input nor feedback moves the stages.
    filter.process (&first, 0.0f, 0.3f);
    for (float in : { -1.0f, 0.0f, 5.0f, 0.25f })
    {
        float x = in;
        filter.process (&x, 0.0f, 0.3f);
        EXPECT_EQ (x, first);
    }
}

TEST (FilterMoog24, WithoutResonanceItIsAUnityGainOnePoleLowPass)
{
    // cutoff 0.5: 1875 Hz (lowered by at most 0.5 % by the jitter).
    const double fc = 0.125 * 15000.0;
    // Measures at DC, at fc and at 8·fc. At f = fc the expected magnitude is 1/√2.
    for (double f : { 0.0, fc, 8.0 * fc })
    {
        FilterMoog24 filter (44100.0f);
        std::vector<float> out;
        for (int n = 0; n < 16384; ++n)
        {
            float x = f == 0.0 ? 0.5f : static_cast<float> (std::sin (twoPi * f / 44100.0 * n));
            filter.process (&x, 0.5f, 0.0f);
            out.push_back (x);
        }
        if (f == 0.0)
        {
            // DC input 0.5 returns 0.5, which shows unity gain.
            EXPECT_NEAR (out.back(), 0.5f, 2.5e-4f); // the cutoff jitter leaves a tiny ripple
            continue;
        }
        // Bilinear one-pole: |H| = 1 / sqrt (1 + (tan (πf/fs) / tan (πfc/fs))²).
        const double ratio = std::tan (3.141592653589793 * f / 44100.0) / std::tan (3.141592653589793 * fc / 44100.0);
        // Compares the second-half amplitude with the bilinear one-pole magnitude, within 4e-3.
        EXPECT_NEAR (amplitudeAt (out, f / 44100.0, 8192), 1.0 / std::sqrt (1.0 + ratio * ratio), 4.0e-3) << f << " Hz";
    }
}

TEST (FilterMoog24, ProcessSpecialRunsTheMainChainAsProcessAndASideChainWithoutFeedback)
{
    FilterMoog24 plain (48000.0f), special (48000.0f), sideReference (48000.0f);
    for (int n = 0; n < 4000; ++n)
    {
        const float in = std::sin (0.01f * static_cast<float> (n)) + ((n % 300) < 150 ? 0.3f : -0.3f);
        const float side = 0.5f * std::cos (0.003f * static_cast<float> (n));

        float a = in;
        plain.process (&a, 0.7f, 0.8f);
        float b = in, s = side;
        special.processSpecial (&b, &s, 0.7f, 0.8f);
        // The main chain of processSpecial must equal process exactly.
        ASSERT_EQ (a, b) << "sample " << n;

        // Without resonance the main chain has no feedback either, so it matches the side chain;
        // the side input is boosted by the resonance like the main one.
        float c = side * (2.0f * 0.8f + 1.0f), unused = 0.0f;
        sideReference.processSpecial (&c, &unused, 0.7f, 0.0f);
        // The side output must equal a zero-resonance run whose input is pre-multiplied by 2 × 0.8
        // + 1 = 2.6.
        ASSERT_NEAR (s, c, 1.0e-6f * std::max (1.0f, std::abs (c))) << "sample " << n;
    }
}

TEST (FilterMoog24, ClearSilencesBothChains)
{
    FilterMoog24 filter;
    for (int n = 0; n < 100; ++n)
    {
        float x = 1.0f, s = 1.0f;
        filter.processSpecial (&x, &s, 0.5f, 0.9f);
    }
    filter.clear();
    float x = 0.0f, s = 0.0f;
    filter.processSpecial (&x, &s, 0.5f, 0.9f);
    // After both chains are driven, clear must make a zero input give exact zeros on both outputs.
    EXPECT_EQ (x, 0.0f);
    EXPECT_EQ (s, 0.0f);
}

//==============================================================================
// Saturators, high-pass

TEST (Tube, OutputLagsTheInputAndSettlesOnTheHalfTanhOfTheDrivenLevel)
{
    Tube tube;
    std::vector<float> out;
    for (int n = 0; n < 200; ++n)
        out.push_back (tube.process (n == 0 ? 1.0f : 0.0f, 0.5f));
    size_t peak = 0;
    for (size_t i = 0; i < out.size(); ++i)
        if (std::abs (out[i]) > std::abs (out[peak]))
            peak = i;
    // An impulse's largest output arrives at index 2 or later, so the path has latency.
    EXPECT_GE (peak, 2u);

    Tube steady;
    float y = 0.0f;
    for (int n = 0; n < 200; ++n)
        y = steady.process (0.1f, 0.0f); // driven level 0.02
    // With drive 0, the input 0.1 becomes a driven level of 0.02. The settled output is half the
    // rationalTanh of 0.04, twice that level.
    EXPECT_NEAR (y, 0.5f * rationalTanh (0.04f), 1.0e-6f);

    // The soft clip ends at 0.5; the half-band filters' overshoot adds a little.
    Tube loud;
    for (int n = 0; n < 2000; ++n)
        ASSERT_LE (std::abs (loud.process ((n % 40) < 20 ? 10.0f : -10.0f, 1.0f)), 0.75f);
}

TEST (QelSaturation, OutputSolvesTheImplicitFeedbackEquation)
{
    for (float x : { 0.01f, 0.1f, 0.5f, 1.0f, 2.0f, 5.0f, -0.3f, -1.0f, -4.0f })
    {
        QelSaturation saturation;
        float left = x, right = -x;
        saturation.calcPolyWithFeedback (left, right);
        for (auto [in, y] : { std::pair { x, left }, std::pair { -x, right } })
        {
            const double kappa = in > 0.0f ? 0.49 : 0.5;
            const double e = in - kappa * y;
            // y must satisfy y = p(e) with e = x − κ·y and p(e) = e(e² + 50)/(15e² + 50). κ is
            // 0.49 for positive input and 0.5 otherwise.
            EXPECT_NEAR (y, e * (e * e + 50.0) / (15.0 * e * e + 50.0), 2.0e-5) << "x = " << in;
        }
        EXPECT_EQ (saturation.previousLeft, left);
        // The stored previous values are the outputs just returned.
        EXPECT_EQ (saturation.previousRight, right);
    }
}

TEST (QelSaturation, TinyOrUnsettledInputGivesZeroAndResetsTheState)
{
    QelSaturation saturation;
    float left = 1.0f, right = -1.0f;
    saturation.calcPolyWithFeedback (left, right);
    ASSERT_NE (saturation.previousLeft, 0.0f);

    left = 4e-07f;
    right = -4e-07f;
    saturation.calcPolyWithFeedback (left, right);
    // An input of 4e-7 gives exact zero and clears the stored previous values.
    EXPECT_EQ (left, 0.0f);
    EXPECT_EQ (right, 0.0f);
    EXPECT_EQ (saturation.previousLeft, 0.0f);
    EXPECT_EQ (saturation.previousRight, 0.0f);

    // 1e10 never meets the tolerance within eleven steps.
    left = 1.0f;
    saturation.calcPolyWithFeedback (left, right);
    left = 1.0e10f;
    right = 0.5f;
    saturation.calcPolyWithFeedback (left, right);
    // Left at 1e10 fails to converge, so it gives 0 and its state resets.
    EXPECT_EQ (left, 0.0f);
    EXPECT_EQ (saturation.previousLeft, 0.0f);
    // Right at 0.5 is solved independently and stays positive.
    EXPECT_GT (right, 0.0f);
}

TEST (OnePoleHighPass, StepDecaysByThePolePerSample)
{
    struct Row { float scale; float amount; float pole; };
    // The rows fit pole = 0.999 − 0.4 × amount × scale: 0.999 − 0.4 = 0.599, and 0.999 − 0.4 ×
    // 0.459375 = 0.81525.
    for (const Row& row : { Row { 1.0f, 0.0f, 0.999f }, Row { 1.0f, 1.0f, 0.599f }, Row { 0.459375f, 1.0f, 0.81525f } })
    {
        OnePoleHighPass highPass (row.scale);
        // In the step response the first output equals the step, and each later sample is
        // multiplied by the pole.
        EXPECT_EQ (highPass.process (1.0f, row.amount), 1.0f);
        float expected = 1.0f;
        for (int n = 0; n < 20; ++n)
        {
            expected *= row.pole;
            EXPECT_NEAR (highPass.process (1.0f, row.amount), expected, 1.0e-5f) << "pole " << row.pole;
        }
    }
    // 0.459375 equals 44100/96000.
    EXPECT_FLOAT_EQ (OnePoleHighPass::scaleForSampleRate (96000.0f), 0.459375f);
    // At 22050 Hz the result is 1 rather than 2, so lower rates are held at 1.
    EXPECT_EQ (OnePoleHighPass::scaleForSampleRate (22050.0f), 1.0f);
}

TEST (OnePoleHighPass, ClearForgetsTheHistoryButKeepsTheScale)
{
    OnePoleHighPass highPass (0.5f);
    highPass.process (1.0f, 1.0f);
    highPass.clear();
    // clear zeroes the history, so zero input gives exact zero.
    EXPECT_EQ (highPass.process (0.0f, 1.0f), 0.0f);
    // The scale set at construction survives clear.
    EXPECT_EQ (highPass.getScale(), 0.5f);
}
