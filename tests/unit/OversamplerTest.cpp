/*
 * Checks the half-band IIR resampling code. The designer's all-pass coefficients are compared with
 * reference values and ordering, and 2x up and down resamplers are checked for pass-band flatness,
 * DC gain, alias and image rejection, odd and single coefficient counts, and clearing. The
 * HiirOversampler's per-stage designs, its stereo downsampling call and a four-times round trip
 * built from its middle and steep stages are checked as well. Each resampler gets coefficients
 * from design() through setCoefficients before processing. Levels are measured with a one-bin DFT
 * over whole cycles after the filters settle.
 */
#include "engine/dsp/HalfBandDesigner.h"
#include "engine/dsp/HalfBandResampler.h"
#include "engine/dsp/HiirOversampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

namespace
{
    constexpr double pi = 3.141592653589793;

    // Amplitude of the component at f (cycles per sample) over a whole number of its cycles.
    double amplitudeAt (const std::vector<float>& x, double f, size_t start)
    {
        // Uses whole cycles only. With 16384 samples, start 4096 and f = 0.01, 12288 * 0.01 =
        // 122.88 gives 122 cycles, so the sum runs over 12200 samples. f must be above zero, since
        // cycles / f would be 0 / 0; DC cases check the last sample instead.
        const double cycles = std::floor (static_cast<double> (x.size() - start) * f);
        const auto end = start + static_cast<size_t> (std::round (cycles / f));
        std::complex<double> sum;
        for (size_t i = start; i < end; ++i)
            sum += static_cast<double> (x[i]) * std::polar (1.0, -2.0 * pi * f * static_cast<double> (i));
        // Scaling by 2 / N turns the bin magnitude into peak amplitude, so a unit sine reads 1.
        return 2.0 * std::abs (sum) / static_cast<double> (end - start);
    }

    std::vector<double> design (int count, double transition)
    {
        std::vector<double> coefficients (static_cast<size_t> (count));
        HalfBandDesigner::computeCoefficients (coefficients.data(), count, transition);
        return coefficients;
    }

    // Amplitude ratio to dB: 0.001 gives -60.
    double decibels (double gain) { return 20.0 * std::log10 (gain); }
} // namespace

TEST (HalfBandDesigner, GivesTheEllipticAllPassCoefficients)
{
    // Reference values for two designs. Below, every set must lie strictly inside (0, 1) and
    // increase strictly.
    const auto steep = design (8, 0.01);
    EXPECT_NEAR (steep.front(), 0.0771151, 1.0e-7);
    EXPECT_NEAR (steep.back(), 0.9820054, 1.0e-7);

    const auto middle = design (2, 0.255);
    EXPECT_NEAR (middle[0], 0.1364569, 1.0e-7);
    EXPECT_NEAR (middle[1], 0.5821480, 1.0e-7);

    for (const auto& set : { steep, design (4, 0.01), design (4, 0.255), design (2, 0.3775), design (1, 0.1), design (5, 0.05) })
    {
        for (size_t i = 0; i < set.size(); ++i)
        {
            EXPECT_GT (set[i], 0.0);
            EXPECT_LT (set[i], 1.0);
            if (i > 0)
            {
                EXPECT_GT (set[i], set[i - 1]);
            }
        }
    }
}

TEST (HalfBandResampler, UpThenDownIsFlatInThePassBandWithUnityDcGain)
{
    const auto coefficients = design (8, 0.01);
    // 0.45 is close to the low rate's Nyquist of 0.5. Up then down must return the sine at unit
    // amplitude within 1e-3, and f = 0 feeds a constant 0.5 to check DC gain.
    for (double f : { 0.0, 0.01, 0.1, 0.2, 0.3, 0.4, 0.45 }) // cycles per low-rate sample
    {
        Upsampler2x<8> up;
        Downsampler2x<8> down;
        up.setCoefficients (coefficients.data());
        down.setCoefficients (coefficients.data());
        std::vector<float> out;
        for (int n = 0; n < 16384; ++n)
        {
            float pair[2];
            up.processSample (pair[0], pair[1], f == 0.0 ? 0.5f : static_cast<float> (std::sin (2.0 * pi * f * n)));
            out.push_back (down.processSample (pair));
        }
        if (f == 0.0)
            EXPECT_NEAR (out.back(), 0.5f, 1.0e-5f);
        else
            EXPECT_NEAR (amplitudeAt (out, f, 4096), 1.0, 1.0e-3) << "f = " << f;
    }
}

TEST (HalfBandResampler, DownsamplerRejectsTheUpperHalfBand)
{
    // 8 coefficients with a transition band of 0.01: above 0.26 of the high rate everything that
    // would alias is at least 70 dB down; below 0.24 it passes unchanged.
    const auto coefficients = design (8, 0.01);
    for (double f : { 0.05, 0.2, 0.24, 0.26, 0.3, 0.4, 0.49 }) // cycles per high-rate sample
    {
        Downsampler2x<8> down;
        down.setCoefficients (coefficients.data());
        std::vector<float> out;
        for (int n = 0; n < 16384; ++n)
        {
            const float pair[2] = { static_cast<float> (std::sin (2.0 * pi * f * (2 * n))),
                                    static_cast<float> (std::sin (2.0 * pi * f * (2 * n + 1))) };
            out.push_back (down.processSample (pair));
        }
        // Halving the rate maps a high-rate f below 0.25 to 2f. Above 0.25 it folds to 1 - 2f: f =
        // 0.3 lands at 0.4 and f = 0.49 at 0.02. That low-rate frequency is where the component is
        // measured.
        const double aliasFrequency = f < 0.25 ? 2.0 * f : 1.0 - 2.0 * f;
        const double gain = amplitudeAt (out, aliasFrequency, 4096);
        if (f < 0.25)
            EXPECT_NEAR (gain, 1.0, 1.0e-3) << "f = " << f;
        else
            EXPECT_LT (decibels (gain), -70.0) << "f = " << f;
    }
}

TEST (HalfBandResampler, UpsamplerImagesAreStronglyAttenuated)
{
    const auto coefficients = design (8, 0.01);
    for (double f : { 0.01, 0.1, 0.2, 0.4 }) // cycles per low-rate sample
    {
        Upsampler2x<8> up;
        up.setCoefficients (coefficients.data());
        std::vector<float> out;
        for (int n = 0; n < 16384; ++n)
        {
            float a, b;
            up.processSample (a, b, static_cast<float> (std::sin (2.0 * pi * f * n)));
            out.push_back (a);
            out.push_back (b);
        }
        // A low-rate f appears at the high rate at 0.5f, with its image at 0.5 - 0.5f: f = 0.1
        // gives 0.05 and 0.45.
        const double image = f < 0.48 ? 0.5 - 0.5 * f : 0.0;
        // Start 8192 in the interleaved output equals 4096 low-rate samples, matching the settling
        // skip of the other tests.
        EXPECT_NEAR (amplitudeAt (out, 0.5 * f, 8192), 1.0, 1.0e-3) << "f = " << f;
        EXPECT_LT (decibels (amplitudeAt (out, image, 8192)), -65.0) << "f = " << f;
    }
}

TEST (HalfBandResampler, OddCoefficientCountsWorkAndClearZeroesTheState)
{
    // Three coefficients is an odd count. After 4000 samples of 0.25 the chain must settle to that
    // DC level.
    const auto coefficients = design (3, 0.1);
    Upsampler2x<3> up;
    Downsampler2x<3> down;
    up.setCoefficients (coefficients.data());
    down.setCoefficients (coefficients.data());
    float pair[2] = {};
    for (int n = 0; n < 4000; ++n)
    {
        up.processSample (pair[0], pair[1], 0.25f);
        down.processSample (pair);
    }
    EXPECT_NEAR (down.processSample (pair), 0.25f, 1.0e-5f);

    // After clear, zero input must give exactly zero at every output. Any surviving state would
    // leak a nonzero sample.
    up.clear();
    down.clear();
    for (int n = 0; n < 10; ++n)
    {
        up.processSample (pair[0], pair[1], 0.0f);
        ASSERT_EQ (pair[0], 0.0f);
        ASSERT_EQ (pair[1], 0.0f);
        ASSERT_EQ (down.processSample (pair), 0.0f);
    }
}

TEST (HiirOversampler, DesignsEachStageAtConstruction)
{
    HiirOversampler<> upObject;
    HiirOversampler<4> downObject;
    // The default object carries steep and middle stages and the <4> object steep and last stages,
    // with the counts checked here.
    EXPECT_EQ (upObject.steepCount, 4);
    EXPECT_EQ (upObject.middleCount, 2);
    EXPECT_EQ (downObject.steepCount, 8);
    EXPECT_EQ (downObject.lastCount, 4);

    // Exact equality holds only if the object designs from these float transitions widened to
    // double. That is why the references are built from 0.01f and the others.
    const auto steep = design (8, static_cast<double> (0.01f));
    const auto middle = design (2, static_cast<double> (0.255f));
    const auto last = design (4, static_cast<double> (0.3775f));
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ (downObject.steepCoefficients[i], steep[i]);
    for (size_t i = 0; i < 2; ++i)
        EXPECT_EQ (upObject.middleCoefficients[i], middle[i]);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ (downObject.lastCoefficients[i], last[i]);
}

TEST (HiirOversampler, ProcessDownsampleStereo2RunsEachChannelsPairInTimeOrder)
{
    HiirOversampler<4> object;
    Downsampler2x<8> left, right;
    left.setCoefficients (object.steepCoefficients);
    right.setCoefficients (object.steepCoefficients);

    for (int n = 0; n < 100; ++n)
    {
        float inL = std::sin (0.1f * n), in2L = std::sin (0.1f * n + 0.05f);
        float inR = std::cos (0.07f * n), in2R = -std::cos (0.07f * n + 0.035f);
        const float pairL[2] = { inL, in2L };
        const float pairR[2] = { inR, in2R };
        const float expectedL = left.processSample (pairL);
        const float expectedR = right.processSample (pairR);

        // The call filters each channel's pair and writes the result back through the first-sample
        // pointers. It must match a separate downsampler per channel fed the same pairs in order,
        // so the object's stage state has to advance once per call.
        object.processDownsampleStereo2 (object.downSteepL, object.downSteepR, &inL, &inR, &in2L, &in2R);
        ASSERT_EQ (inL, expectedL);
        ASSERT_EQ (inR, expectedR);
    }
}

namespace
{
    // The four-times round trip of the oversampled delay model for one channel: middle then steep
    // up-sampling stages of the up object, steep pairs then the middle stage of the down object.
    struct FourTimesRoundTrip
    {
        HiirOversampler<> upObject;
        HiirOversampler<4> downObject;

        // One low-rate sample goes through middle up to 2x, and each of e and o goes through steep
        // up to 4x, giving u[0] to u[3] in time order. After atHighRate, the pairs (u0, u1) and
        // (u2, u3) come down to u[0] and u[2], and the middle stage brings them back to one
        // sample.
        float process (float x, float (*atHighRate) (float))
        {
            float e, o, u[4];
            upObject.upMiddleL.processSample (e, o, x);
            upObject.upSteepL.processSample (u[0], u[1], e);
            upObject.upSteepL.processSample (u[2], u[3], o);
            for (auto& v : u)
                v = atHighRate (v);
            float unusedR = 0.0f, unused2R = 0.0f;
            downObject.processDownsampleStereo2 (downObject.downSteepL, downObject.downSteepR, &u[0], &unusedR, &u[1], &unused2R);
            // The first call wrote the right channel's output into these. They are reset so the
            // right branch keeps seeing silence.
            unusedR = unused2R = 0.0f;
            downObject.processDownsampleStereo2 (downObject.downSteepL, downObject.downSteepR, &u[2], &unusedR, &u[3], &unused2R);
            const float pair[2] = { u[0], u[2] };
            return downObject.downMiddleL.processSample (pair);
        }
    };
} // namespace

TEST (HiirOversampler, FourTimesRoundTripPassesTheAudioBandAndClearsToSilence)
{
    // Flat to 10 kHz at 44.1 kHz; the middle stages' wide transition band costs under 0.1 dB at
    // 18 kHz.
    const auto identity = [] (float v) { return v; };
    // Each frequency is converted to cycles per sample at 44.1 kHz. The 18 kHz tolerance of 0.0116
    // is about 0.1 dB, since 20 log10 (1 - 0.0116) is near -0.1.
    for (double hz : { 0.0, 100.0, 1000.0, 10000.0, 18000.0 })
    {
        FourTimesRoundTrip chain;
        std::vector<float> out;
        for (int n = 0; n < 16384; ++n)
            out.push_back (chain.process (hz == 0.0 ? -0.3f : static_cast<float> (std::sin (2.0 * pi * hz / 44100.0 * n)), identity));
        if (hz == 0.0)
            EXPECT_NEAR (out.back(), -0.3f, 1.0e-5f);
        else
            EXPECT_NEAR (amplitudeAt (out, hz / 44100.0, 4096), 1.0, hz > 10000.0 ? 0.0116 : 2.0e-3) << hz << " Hz";

        // Clearing both objects must silence all four stages at once: 16 zero inputs must come out
        // exactly zero.
        chain.upObject.clear();
        chain.downObject.clear();
        for (int n = 0; n < 16; ++n)
            ASSERT_EQ (chain.process (0.0f, identity), 0.0f);
    }
}

TEST (HalfBandResampler, SingleCoefficientStageHasAnAllPassBranchAndAPureDelay)
{
    const auto coefficients = design (1, 0.2);
    Upsampler2x<1> up;
    Downsampler2x<1> down;
    up.setCoefficients (coefficients.data());
    down.setCoefficients (coefficients.data());
    float pair[2] = {};
    // From zero state, the first input of 1 gives coefficient[0] on the all-pass branch and passes
    // 1 unchanged on the other. Afterwards the round trip must settle to DC gain 1.
    up.processSample (pair[0], pair[1], 1.0f);
    EXPECT_FLOAT_EQ (pair[0], static_cast<float> (coefficients[0]));
    EXPECT_EQ (pair[1], 1.0f);
    for (int n = 0; n < 2000; ++n)
    {
        up.processSample (pair[0], pair[1], 1.0f);
        down.processSample (pair);
    }
    EXPECT_NEAR (down.processSample (pair), 1.0f, 1.0e-5f);
}
