/*
 * Times each DSP block and math helper one sample at a time over a fixed 512-sample signal, so
 * their per-sample costs can be compared. runPerSample feeds every input to a lambda that calls
 * the block once and returns a float for DoNotOptimize; objects captured by reference keep their
 * state across samples and iterations. Pairs such as fastPow2 and std::exp2 time an approximation
 * beside the standard function on the same inputs.
 */
#include "engine/dsp/FastMath.h"
#include "engine/dsp/Filter2.h"
#include "engine/dsp/FilterMoog24.h"
#include "engine/dsp/HiirOversampler.h"
#include "engine/dsp/OnePoleHighPass.h"
#include "engine/dsp/QelBitReduction.h"
#include "engine/dsp/QelCompressor.h"
#include "engine/dsp/QelLfo.h"
#include "engine/dsp/QelSaturation.h"
#include "engine/dsp/StateVariableFilter.h"
#include "engine/dsp/Tube.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

// Per-sample cost of the signal blocks. Every benchmark processes blocks of 512 samples and
// reports items (samples) per second; ns per sample is 1e9 / items_per_second.

namespace
{
    constexpr int blockSize = 512;

    // Two sines of amplitude 0.8 and 0.1 keep samples within about ±0.9, so the scaled inputs
    // below span about ±7.2 for the power functions and ±2.7 for the tanh functions.
    std::vector<float> testSignal (float amplitude = 0.8f)
    {
        std::vector<float> x (blockSize);
        for (int i = 0; i < blockSize; ++i)
            x[static_cast<size_t> (i)] = amplitude * std::sin (0.031f * static_cast<float> (i)) + 0.1f * std::sin (0.7f * static_cast<float> (i));
        return x;
    }

    template <typename Body>
    void runPerSample (benchmark::State& state, Body&& body)
    {
        const auto input = testSignal();
        // The same 512 inputs are replayed every iteration while the block under test keeps its
        // running state, so filters and LFOs never restart.
        for (auto _ : state)
        {
            for (float x : input)
                benchmark::DoNotOptimize (body (x));
        }
        // Items count samples, so 2e8 items per second would be 5 ns per sample.
        state.SetItemsProcessed (state.iterations() * blockSize);
    }
} // namespace

static void BM_FastPow2 (benchmark::State& state)
{
    runPerSample (state, [] (float x) { return fastPow2 (x * 8.0f); });
}
BENCHMARK (BM_FastPow2);

static void BM_StdExp2 (benchmark::State& state)
{
    runPerSample (state, [] (float x) { return std::exp2 (x * 8.0f); });
}
BENCHMARK (BM_StdExp2);

static void BM_RationalTanh (benchmark::State& state)
{
    runPerSample (state, [] (float x) { return rationalTanh (x * 3.0f); });
}
BENCHMARK (BM_RationalTanh);

static void BM_StdTanh (benchmark::State& state)
{
    runPerSample (state, [] (float x) { return std::tanh (x * 3.0f); });
}
BENCHMARK (BM_StdTanh);

static void BM_LfoSine (benchmark::State& state)
{
    QelLfo lfo;
    lfo.setSampleRate (48000.0f);
    // The input is ignored; only the LFO's tick is timed, with the same arguments each sample.
    runPerSample (state, [&] (float) { return lfo.tick (LfoMode::sine, 3.0f); });
}
BENCHMARK (BM_LfoSine);

static void BM_LfoTriangle (benchmark::State& state)
{
    QelLfo lfo;
    lfo.setSampleRate (48000.0f);
    runPerSample (state, [&] (float) { return lfo.tick (LfoMode::triangle, 3.0f); });
}
BENCHMARK (BM_LfoTriangle);

static void BM_BitReductionStereo (benchmark::State& state)
{
    QelBitReduction lofi;
    runPerSample (state, [&] (float x) {
        // Opposite signs give the two channels different inputs.
        float l = x, r = -x;
        lofi.quantise (l, r, 0.4f, 0.2f);
        lofi.holdSampleRate (l, r, 0.5f, 48000.0f);
        return l + r;
    });
}
BENCHMARK (BM_BitReductionStereo);

static void BM_CompressorDuckingGain (benchmark::State& state)
{
    QelCompressor compressor;
    compressor.setSampleRate (48000.0f);
    compressor.slope = -0.95f;
    compressor.ratio = 20.0f;
    compressor.setAttackTime (0.02f);
    compressor.setReleaseTime (0.05f);
    compressor.threshold = -30.0f;
    runPerSample (state, [&] (float x) { return compressor.computeDuckingGain (x, -x); });
}
BENCHMARK (BM_CompressorDuckingGain);

static void BM_StateVariableFilterLowPass (benchmark::State& state)
{
    StateVariableFilter filter;
    filter.setSampleRate (48000.0f);
    // Coefficients are set once here; the next benchmark calls update every sample, so the
    // difference between the two is the cost of update.
    filter.update (2000.0f, 0.8f, FLT_TYPE::lowPass);
    runPerSample (state, [&] (float x) {
        filter.tick (x);
        return x;
    });
}
BENCHMARK (BM_StateVariableFilterLowPass);

static void BM_StateVariableFilterUpdateAndTick (benchmark::State& state)
{
    StateVariableFilter filter;
    filter.setSampleRate (48000.0f);
    runPerSample (state, [&] (float x) {
        // With x within ±0.9 the first argument of update sweeps about 1100 to 2900, a new value
        // every call.
        filter.update (2000.0f + 1000.0f * x, 0.8f, FLT_TYPE::lowPass);
        filter.tick (x);
        return x;
    });
}
BENCHMARK (BM_StateVariableFilterUpdateAndTick);

static void BM_Filter2 (benchmark::State& state)
{
    Filter2 filter;
    runPerSample (state, [&] (float x) {
        // The filter overwrites the sample in place through the pointer, and that result is what
        // is returned.
        filter.process (&x, 0.6f, 0.7f);
        return x;
    });
}
BENCHMARK (BM_Filter2);

static void BM_FilterMoog24 (benchmark::State& state)
{
    FilterMoog24 filter (48000.0f);
    runPerSample (state, [&] (float x) {
        filter.process (&x, 0.6f, 0.7f);
        return x;
    });
}
BENCHMARK (BM_FilterMoog24);

static void BM_FilterMoog24Special (benchmark::State& state)
{
    FilterMoog24 filter (48000.0f);
    runPerSample (state, [&] (float x) {
        float side = -x;
        filter.processSpecial (&x, &side, 0.6f, 0.7f);
        return x + side;
    });
}
BENCHMARK (BM_FilterMoog24Special);

static void BM_Tube (benchmark::State& state)
{
    Tube tube;
    runPerSample (state, [&] (float x) { return tube.process (x, 0.6f); });
}
BENCHMARK (BM_Tube);

static void BM_QelSaturationStereo (benchmark::State& state)
{
    QelSaturation saturation;
    runPerSample (state, [&] (float x) {
        // Gains of 3 and -2 give peaks of about 2.7 and 1.8 on the two channels.
        float l = 3.0f * x, r = -2.0f * x;
        saturation.calcPolyWithFeedback (l, r);
        return l + r;
    });
}
BENCHMARK (BM_QelSaturationStereo);

static void BM_OnePoleHighPass (benchmark::State& state)
{
    OnePoleHighPass highPass;
    runPerSample (state, [&] (float x) { return highPass.process (x, 0.3f); });
}
BENCHMARK (BM_OnePoleHighPass);

// Half-band stages: items are input samples of the stage (one low-rate sample for an
// up-sampler, one pair for a down-sampler).
template <int numCoefficients>
static void BM_Upsampler2x (benchmark::State& state)
{
    HiirOversampler<4> designs;
    Upsampler2x<numCoefficients> up;
    // Eight coefficients take the steep design and any other count the middle one, so <4> and <8>
    // time different designs as well as lengths.
    up.setCoefficients (numCoefficients == 8 ? designs.steepCoefficients : designs.middleCoefficients);
    runPerSample (state, [&] (float x) {
        float a, b;
        // One low-rate input yields two high-rate outputs; their sum is the value kept.
        up.processSample (a, b, x);
        return a + b;
    });
}
BENCHMARK (BM_Upsampler2x<4>);
BENCHMARK (BM_Upsampler2x<8>);

template <int numCoefficients>
static void BM_Downsampler2x (benchmark::State& state)
{
    HiirOversampler<4> designs;
    Downsampler2x<numCoefficients> down;
    down.setCoefficients (numCoefficients == 8 ? designs.steepCoefficients : designs.middleCoefficients);
    runPerSample (state, [&] (float x) {
        // A down-sampler consumes a pair of high-rate samples and returns one low-rate sample.
        const float pair[2] = { x, -x };
        return down.processSample (pair);
    });
}
BENCHMARK (BM_Downsampler2x<4>);
BENCHMARK (BM_Downsampler2x<8>);

// The oversampled model's round trip for one stereo sample: up by four, four stereo
// saturations, down by four.
static void BM_FourTimesOversampledSaturationStereo (benchmark::State& state)
{
    HiirOversampler<> upObject;
    HiirOversampler<4> downObject;
    QelSaturation saturation;
    runPerSample (state, [&] (float x) {
        float eL, oL, eR, oR, uL[4], uR[4];
        // The middle up-samplers turn one input per channel into two, and the steep ones turn each
        // of those into two more: four samples per channel.
        upObject.upMiddleL.processSample (eL, oL, x);
        upObject.upMiddleR.processSample (eR, oR, -x);
        upObject.upSteepL.processSample (uL[0], uL[1], eL);
        upObject.upSteepL.processSample (uL[2], uL[3], oL);
        upObject.upSteepR.processSample (uR[0], uR[1], eR);
        upObject.upSteepR.processSample (uR[2], uR[3], oR);
        for (int k = 0; k < 4; ++k)
        {
            // Each of the four samples per channel is scaled by 3 and saturated, four stereo
            // saturation calls per input sample.
            uL[k] *= 3.0f;
            uR[k] *= 3.0f;
            saturation.calcPolyWithFeedback (uL[k], uR[k]);
        }
        // The steep down-samplers take each stereo pair; the lines after this read uL[0], uL[2],
        // uR[0] and uR[2] as that stage's outputs.
        downObject.processDownsampleStereo2 (downObject.downSteepL, downObject.downSteepR, &uL[0], &uR[0], &uL[1], &uR[1]);
        downObject.processDownsampleStereo2 (downObject.downSteepL, downObject.downSteepR, &uL[2], &uR[2], &uL[3], &uR[3]);
        const float pairL[2] = { uL[0], uL[2] };
        const float pairR[2] = { uR[0], uR[2] };
        // The middle stage halves again to one sample per channel, and the two channel results are
        // summed into the one value kept.
        return downObject.downMiddleL.processSample (pairL) + downObject.downMiddleR.processSample (pairR);
    });
}
BENCHMARK (BM_FourTimesOversampledSaturationStereo);
