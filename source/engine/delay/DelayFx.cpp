#include "engine/delay/DelayFx.h"

#include "engine/delay/StereoLineWrite.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace
{
    // 2 tanh (v / 2) through the fast power of two, 2 (2 / (2^(-v log2 e) + 1) - 1), for a stereo
    // pair in the lanes (left, right, left, right); each lane computes exactly the scalar formula.
    inline void twoTanhHalf (float& left, float& right) noexcept
    {
        const auto v = _mm_setr_ps (left, right, left, right);
        const auto p = fastPow2 (((v * 0.5f) * -2.0f) * 1.442695f);
        const auto y = 2.0f * (2.0f / (p + 1.0f) - 1.0f);
        left = _mm_cvtss_f32 (y);
        right = _mm_cvtss_f32 (_mm_shuffle_ps (y, y, _MM_SHUFFLE (1, 1, 1, 1)));
    }

    inline __m128 pairOf (float left, float right) noexcept { return _mm_setr_ps (left, right, left, right); }
    inline float lane0 (__m128 v) noexcept { return _mm_cvtss_f32 (v); }
    inline float lane1 (__m128 v) noexcept { return _mm_cvtss_f32 (_mm_shuffle_ps (v, v, _MM_SHUFFLE (1, 1, 1, 1))); }
    inline __m128 absolutePair (__m128 v) noexcept { return _mm_andnot_ps (_mm_set1_ps (-0.0f), v); }

    // a > b ? ifGreater : otherwise, lane by lane.
    inline __m128 selectGreaterPair (__m128 a, __m128 b, __m128 ifGreater, __m128 otherwise) noexcept
    {
        const auto mask = _mm_cmpgt_ps (a, b);
        return _mm_or_ps (_mm_and_ps (mask, ifGreater), _mm_andnot_ps (mask, otherwise));
    }

    // Limits to -1..1; a NaN becomes -1, so it cannot reach the Tube's history. The same as
    // x > -1 ? (x < 1 ? x : 1) : -1, without branches: the echo crosses the bounds at random.
    inline float clampUnit (float x) noexcept { return minSse (maxSse (x, -1.0f), 1.0f); }

    inline bool isFiniteSample (float x) noexcept { return std::abs (x) <= std::numeric_limits<float>::max(); }

    inline std::uint32_t bitsOf (float x) noexcept
    {
        std::uint32_t bits;
        std::memcpy (&bits, &x, sizeof (bits));
        return bits;
    }
}

// Reads the line d = max (1, t (length - 1)) samples back through a first-order all-pass:
// an exact delay of whole samples, interpolated in between. The whole samples and the all-pass
// coefficient depend on t alone (the length is fixed), so they are kept while t stays the same.
inline int DelayFx::AllpassTap::wholeFor (float t, int length) noexcept
{
    if (! valid || bitsOf (t) != timeBits)
    {
        const auto d = std::max (1.0f, t * static_cast<float> (length - 1));
        whole = static_cast<int> (d); // d >= 1, so truncation is floor
        const auto frac = d - static_cast<float> (whole);
        eta = (1.0f - frac) / (1.0f + frac);
        timeBits = bitsOf (t);
        valid = true;
    }
    return whole;
}

inline float DelayFx::AllpassTap::read (const float* buffer, int length, int write, float t, int& readPosition) noexcept
{
    wholeFor (t, length);

    readPosition = write - whole;
    if (readPosition < 0)
        readPosition += length;
    const auto previous = readPosition == 0 ? length - 1 : readPosition - 1;
    const auto y = buffer[previous] + eta * buffer[readPosition] - eta * state;
    state = y;
    return y;
}

DelayFx::DelayFx (float sampleRate)
{
    bufferLength = static_cast<int> (std::floor (sampleRate + sampleRate));
    bufferL.reset (new float[static_cast<size_t> (bufferLength) + 2]());
    bufferR.reset (new float[static_cast<size_t> (bufferLength) + 2]());

    bitReduction = std::make_unique<QelBitReduction>();

    ladderL = std::make_unique<FilterMoog24> (sampleRate);
    ladderR = std::make_unique<FilterMoog24> (sampleRate);

    vesk3 = std::make_unique<QelVesk3>();
    vesk3->setSampleRate (44100.0f);
    vesk3->setSampleRate (sampleRate);

    const auto scale = std::min (1.0f, 44100.0f / sampleRate);
    highPassL = std::make_unique<OnePoleHighPass> (scale);
    highPassR = std::make_unique<OnePoleHighPass> (scale);

    clearBufferAndInitValues();

    // Only here: a clear returns the cutoff scale to 1 until the next rate change.
    filter.setCutoffInputScale (scale);
}

DelayFx::~DelayFx() = default;

void DelayFx::clearBufferAndInitValues()
{
    std::fill (bufferL.get(), bufferL.get() + bufferLength + 2, 0.0f);
    std::fill (bufferR.get(), bufferR.get() + bufferLength + 2, 0.0f);
    readL = writeL = readR = writeR = 0;
    allpassL.state = allpassR.state = 0.0f;

    ladderL->clear();
    ladderR->clear();
    highPassL->clear();
    highPassR->clear();
    filter.clear();

    vesk3->clear();
}

// The models treat both channels side by side: each channel's arithmetic is exactly its own
// (every block holds its own state), and interleaving the two independent chains lets the
// processor overlap their long division latencies.

void DelayFx::processModel0 (StereoRead& x, float& inL, float& inR, const DelaySampleSettings& s)
{
    const auto q = FilterMoog24::updateCoefficientsPair (*ladderL, *ladderR, pairOf (s.cutL, s.cutR), s.resonance);
    processModel0With (x, inL, inR, s, q);
}

[[gnu::always_inline]] inline void DelayFx::processModel0With (StereoRead& x, float& inL, float& inR,
                                                               const DelaySampleSettings& s,
                                                               const FilterMoog24::PairCoefficients& q)
{
    // Both channels' clip in the lanes (left, right, left, right), each lane exactly the scalar
    // arithmetic: a (|a| + c) / (a² + 1) / twoDrive with c = a > 0 ? 1 : 1.001.
    const auto twoDrive = 2.0f * s.drive;
    const __m128 a = pairOf (x.left, x.right) * twoDrive;
    const __m128 c = selectGreaterPair (a, _mm_setzero_ps(), _mm_set1_ps (1.0f), _mm_set1_ps (1.001f));
    const __m128 clipped = a * (absolutePair (a) + c) / (a * a + 1.0f) / twoDrive;
    const auto clippedL = lane0 (clipped);
    const auto clippedR = lane1 (clipped);
    const auto hL = highPassL->process (clippedL, s.highPass);
    const auto hR = highPassR->process (clippedR, s.highPass);
    auto oL = hL;
    auto oR = hR;
    twoTanhHalf (oL, oR);

    if (s.optionFx)
    {
        // The ladder colours only the output; the loop carries the unfiltered saturation.
        x.wetL = oL;
        x.wetR = oR;
        FilterMoog24::processPairWith (*ladderL, *ladderR, q, x.wetL, x.wetR, s.resonance);
    }
    else
    {
        // The resonant ladder filters what enters the line; the echo runs through its
        // feedback-free twin.
        FilterMoog24::processSpecialPairWith (*ladderL, *ladderR, q, inL, inR, oL, oR, s.resonance);
        x.wetL = oL;
        x.wetR = oR;
    }
    x.feedbackL = oL * s.feedbackL * 2.0f;
    x.feedbackR = oR * s.feedbackR * 2.0f;
}

void DelayFx::processModel1 (StereoRead& x, const DelaySampleSettings& s)
{
    // Both channels' clip in the lanes (left, right, left, right), each lane exactly the scalar
    // arithmetic, then limited to -1..1 as clampUnit does.
    const __m128 a = pairOf (x.left, x.right) * s.drive;
    const __m128 magnitude = absolutePair (a);
    const __m128 clip = a * ((magnitude + 0.8f) + 1.0f) / ((a * a - 0.19999999f * magnitude) + 1.0f);
    const __m128 clipped = _mm_min_ps (_mm_max_ps (clip / s.drive, _mm_set1_ps (-1.0f)), _mm_set1_ps (1.0f));
    const auto clippedL = lane0 (clipped);
    const auto clippedR = lane1 (clipped);
    auto hL = highPassL->process (clippedL, s.highPass);
    auto hR = highPassR->process (clippedR, s.highPass);
    const auto resonance = s.resonance * 0.9f;

    if (s.optionFx)
    {
        x.wetL = hL;
        x.wetR = hR;
        filter.process (x.wetL, x.wetR, s.cutL, s.cutR, resonance);
    }
    else
    {
        filter.process (hL, hR, s.cutL, s.cutR, resonance);
        x.wetL = hL;
        x.wetR = hR;
    }
    x.feedbackL = hL * s.feedbackL * 1.3f;
    x.feedbackR = hR * s.feedbackR * 1.3f;
}

// Model 2 in two halves: what the loop needs (the filtered read and the feedback), and the wet
// signal made from the filtered read (Tube, the output filter with option FX, the high-pass).
// The second half touches neither the lines nor the state of the first half, except the ladder,
// which each sample uses in one half only (the first without option FX, the second with it).
[[gnu::always_inline]] inline void DelayFx::processModel2Loop (StereoRead& x, float inL, float inR,
                                                               const DelaySampleSettings& s)
{
    auto cL = clampUnit (x.left);
    auto cR = clampUnit (x.right);
    if (! s.optionFx)
    {
        filter.process (cL, cR, s.cutL, s.cutR, s.resonance * 0.9f);
    }

    // The Tube stays out of the loop. Without feedback the loop's signal is a zero (the tanh is
    // always finite), which leaves a delay input other than a zero as it is when added.
    if (s.feedbackL == 0.0f && s.feedbackR == 0.0f && inL != 0.0f && inR != 0.0f)
    {
        x.feedbackL = x.feedbackR = 0.0f;
    }
    else
    {
        auto oL = cL;
        auto oR = cR;
        twoTanhHalf (oL, oR);
        x.feedbackL = oL * s.feedbackL * 2.0f;
        x.feedbackR = oR * s.feedbackR * 2.0f;
    }

    x.left = cL;
    x.right = cR;
}

[[gnu::always_inline]] inline void DelayFx::processModel2Wet (StereoRead& x, const DelaySampleSettings& s)
{
    const auto d2 = s.drive * 0.8f + 0.05f;
    const auto tubeGain = 6.0f * d2 * d2 + 1.0f;
    auto tL = x.left;
    auto tR = x.right;
    tube.process (tL, tR, d2 * 0.3f);
    const __m128 tubed = pairOf (tL, tR) / tubeGain;
    tL = lane0 (tubed);
    tR = lane1 (tubed);

    if (s.optionFx)
    {
        filter.process (tL, tR, s.cutL, s.cutR, s.resonance * 0.9f);
    }

    x.wetL = highPassL->process (tL, s.highPass) * 10.0f;
    x.wetR = highPassR->process (tR, s.highPass) * 10.0f;
}

void DelayFx::processModel2 (StereoRead& x, float inL, float inR, const DelaySampleSettings& s)
{
    processModel2Loop (x, inL, inR, s);
    processModel2Wet (x, s);
}

// The read and the loop half of model 2 for one sample, with the write-back; the filtered read
// goes out in ioL/ioR for processModel2Wet.
[[gnu::always_inline]] inline void DelayFx::processModel2LoopSample (float& ioL, float& ioR,
                                                                     const DelaySampleSettings& s)
{
    const auto inL = ioL;
    const auto inR = ioR;

    auto xL = allpassL.read (bufferL.get(), bufferLength, writeL, s.timeL, readL);
    auto xR = allpassR.read (bufferR.get(), bufferLength, writeR, s.timeR, readR);

    if (s.loFiBits < 1.0f)
        bitReduction->quantise (xL, xR, s.loFiBits, 1.0f);

    StereoRead x { xL, xR };
    processModel2Loop (x, inL, inR, s);

    const auto sL = x.feedbackL + inL;
    const auto sR = x.feedbackR + inR;
    writeStereoLines (bufferL.get(), bufferR.get(), writeL, writeR, bufferLength, sL, sR, s.pingPong);
    if (++readL >= bufferLength) readL = 0;
    if (++readR >= bufferLength) readR = 0;

    ioL = x.left;
    ioR = x.right;
}

// Model 2's wet signal is always finite while the settings below hold and the Tube's state is
// finite: the read is limited to -1..1 before anything else, the ladder's output is bounded for
// any state, the Tube's gain and its saturation are bounded, the division is by at least 1, and
// the high-pass pole stays within 0.599..0.999 (its state is finite, since a wet signal that was
// not is cleared).
bool DelayFx::model2WetIsFinite (const DelaySampleSettings& s) noexcept
{
    return s.drive >= 0.0f && s.drive <= 5.0f && s.highPass >= 0.0f && s.highPass <= 1.0f
           && s.resonance >= 0.0f && s.resonance <= 1.0f;
}

void DelayFx::processSamplesModel2 (float* ioL, float* ioR, const DelaySampleSettings* settings, int numSamples)
{
    // A stretch whose wet signal cannot fail the finite check, with the same option FX on every
    // sample, runs in two passes: first the loop half of every sample, then the wet half of every
    // sample. Each block of state still sees its samples in the same order (the ladder in one
    // pass only), and no sample's loop half depends on an earlier sample's wet half, so the
    // result is that of the sample-by-sample loop; the passes' shorter chains of dependent
    // divisions let the processor overlap many more samples.
    constexpr int stretch = 64;
    for (int start = 0; start < numSamples; start += stretch)
    {
        const auto count = std::min (stretch, numSamples - start);
        auto* const l = ioL + start;
        auto* const r = ioR + start;
        const auto* const s = settings + start;

        const auto fx = s[0].optionFx;
        auto twoPasses = count > 1 && tube.isFinite();
        for (int i = 0; i < count && twoPasses; ++i)
            twoPasses = s[i].optionFx == fx && model2WetIsFinite (s[i]);

        if (! twoPasses)
        {
            processSamples<2> (l, r, s, count);
            continue;
        }

        for (int i = 0; i < count; ++i)
            processModel2LoopSample (l[i], r[i], s[i]);

        for (int i = 0; i < count; ++i)
        {
            StereoRead x { l[i], r[i] };
            processModel2Wet (x, s[i]);
            l[i] = x.wetL;
            r[i] = x.wetR;
        }
    }
}

template <int mode>
inline void DelayFx::processSample (float& ioL, float& ioR, const DelaySampleSettings& s,
                                    const FilterMoog24::PairCoefficients* model0Coefficients)
{
    auto inL = ioL;
    auto inR = ioR;

    auto xL = allpassL.read (bufferL.get(), bufferLength, writeL, s.timeL, readL);
    auto xR = allpassR.read (bufferR.get(), bufferLength, writeR, s.timeR, readR);

    // The all-pass states keep the values before quantising.
    if (s.loFiBits < 1.0f)
        bitReduction->quantise (xL, xR, s.loFiBits, 1.0f);

    StereoRead x { xL, xR };
    if constexpr (mode == 1)
        processModel1 (x, s);
    else if constexpr (mode == 2)
        processModel2 (x, inL, inR, s);
    else if constexpr (mode == 3)
        vesk3->process (xL, xR, s, x.feedbackL, x.feedbackR, x.wetL, x.wetR);
    else if (model0Coefficients != nullptr)
        processModel0With (x, inL, inR, s, *model0Coefficients);
    else
        processModel0 (x, inL, inR, s);

    const auto sL = x.feedbackL + inL;
    const auto sR = x.feedbackR + inR;
    writeStereoLines (bufferL.get(), bufferR.get(), writeL, writeR, bufferLength, sL, sR, s.pingPong);
    if (++readL >= bufferLength) readL = 0;
    if (++readR >= bufferLength) readR = 0;

    ioL = x.wetL;
    ioR = x.wetR;
}

void DelayFx::process (float& ioL, float& ioR, const DelaySampleSettings& s, int mode)
{
    switch (mode)
    {
        case 1:  processSample<1> (ioL, ioR, s); break;
        case 2:  processSample<2> (ioL, ioR, s); break;
        case 3:  processSample<3> (ioL, ioR, s); break;
        default: processSample<0> (ioL, ioR, s); break;
    }
}

template <int mode>
void DelayFx::processSamples (float* ioL, float* ioR, const DelaySampleSettings* settings, int numSamples)
{
    for (int i = 0; i < numSamples; ++i)
    {
        auto wL = ioL[i];
        auto wR = ioR[i];
        processSample<mode> (wL, wR, settings[i]);
        if (! (isFiniteSample (wL) && isFiniteSample (wR)))
        {
            wL = wR = 0.0f;
            clearBufferAndInitValues();
        }
        ioL[i] = wL;
        ioR[i] = wR;
    }
}

void DelayFx::processSamplesModel0 (float* ioL, float* ioR, const DelaySampleSettings* settings, int numSamples)
{
    // The ladders' coefficients depend on the settings and the ladders' random sequences alone
    // (a clear leaves those alone), so a stretch's coefficients are worked out first, in the
    // order of its samples: that chain of divisions then no longer holds up the loop.
    constexpr int stretch = 64;
    FilterMoog24::PairCoefficients coefficients[stretch];
    for (int start = 0; start < numSamples; start += stretch)
    {
        const auto count = std::min (stretch, numSamples - start);
        const auto* const s = settings + start;
        for (int i = 0; i < count; ++i)
            coefficients[i] = FilterMoog24::updateCoefficientsPair (*ladderL, *ladderR, pairOf (s[i].cutL, s[i].cutR),
                                                                    s[i].resonance);

        for (int i = 0; i < count; ++i)
        {
            const auto n = start + i;
            auto wL = ioL[n];
            auto wR = ioR[n];
            processSample<0> (wL, wR, s[i], &coefficients[i]);
            if (! (isFiniteSample (wL) && isFiniteSample (wR)))
            {
                wL = wR = 0.0f;
                clearBufferAndInitValues();
            }
            ioL[n] = wL;
            ioR[n] = wR;
        }
    }
}

// The rest of a model 3 sample after its downsampling: the filters, the write-back and the finite
// check (false for a wet signal that was not finite: the sample then gives 0 and everything is
// cleared). readPositionL/R: where the sample's reads were.
[[gnu::always_inline]] inline bool DelayFx::finishModel3Sample (__m128 downsampled, const DelaySampleSettings& s,
                                                                float& ioL, float& ioR, int readPositionL,
                                                                int readPositionR)
{
    const auto inL = ioL;
    const auto inR = ioR;
    StereoRead x { 0.0f, 0.0f };
    vesk3->filter (downsampled, s, x.feedbackL, x.feedbackR, x.wetL, x.wetR);

    const auto sL = x.feedbackL + inL;
    const auto sR = x.feedbackR + inR;
    writeStereoLines (bufferL.get(), bufferR.get(), writeL, writeR, bufferLength, sL, sR, s.pingPong);
    readL = readPositionL + 1 >= bufferLength ? 0 : readPositionL + 1;
    readR = readPositionR + 1 >= bufferLength ? 0 : readPositionR + 1;

    if (! (isFiniteSample (x.wetL) && isFiniteSample (x.wetR)))
    {
        ioL = ioR = 0.0f;
        clearBufferAndInitValues();
        return false;
    }
    ioL = x.wetL;
    ioR = x.wetR;
    return true;
}

void DelayFx::processSamplesModel3 (float* ioL, float* ioR, const DelaySampleSettings* settings, int numSamples,
                                    const SideWork* sideWork)
{
    // The saturator's four solves of a sample are one chain of dependent divisions, and the
    // processor only overlaps other work with it when that work sits between the solves: so
    // sample i's solves run with the downsampling, filtering and write-back of sample i - 1, a
    // step of the side work and the read and upsampling of sample i + 1 in between. Every block
    // of state still sees its samples in order. The read of sample i + 1 before the write of
    // sample i reads the same as after it while the delay is at least two samples, and the lo-fi
    // read (whose dither state a clear leaves alone) is off. A sample whose wet signal is not
    // finite clears everything, as in the plain loop: the next sample's solves that have already
    // run are undone (the saturator's memory is the one state a clear leaves alone), and that
    // sample starts again from its read.
    const auto sideStep = [sideWork]
    {
        if (sideWork != nullptr)
            sideWork->step (sideWork->context);
    };

    // Reads a sample whose write position is `ahead` samples past the current one and upsamples it.
    const auto readAndUpsample = [this] (const DelaySampleSettings& s, int ahead, __m128 (&driven)[4],
                                         int& positionL, int& positionR)
    {
        const auto aheadOf = [this, ahead] (int write)
        {
            return write + ahead >= bufferLength ? write + ahead - bufferLength : write + ahead;
        };
        const auto xL = allpassL.read (bufferL.get(), bufferLength, aheadOf (writeL), s.timeL, positionL);
        const auto xR = allpassR.read (bufferR.get(), bufferLength, aheadOf (writeR), s.timeR, positionR);
        vesk3->upsample (xL, xR, s.drive, driven);
    };

    int i = 0;
    while (i < numSamples)
    {
        if (! (settings[i].loFiBits >= 1.0f))
        {
            processSamples<3> (ioL + i, ioR + i, settings + i, 1);
            sideStep();
            ++i;
            continue;
        }

        __m128 driven[4], saturated[4];
        int positionL = 0, positionR = 0, pendingL = 0, pendingR = 0;
        readAndUpsample (settings[i], 0, driven, positionL, positionR);
        auto pending = false; // saturated holds sample i - 1, not yet finished

        for (;;)
        {
            const auto& s = settings[i];
            const auto compensation = QelVesk3::compensationFor (s.drive);
            const auto saturatorBefore = vesk3->getSaturatorState();

            const auto u0 = vesk3->saturate (driven[0], compensation);
            __m128 downsampled = _mm_setzero_ps();
            if (pending)
                downsampled = vesk3->downsample (saturated);

            const auto u1 = vesk3->saturate (driven[1], compensation);
            if (pending && ! finishModel3Sample (downsampled, settings[i - 1], ioL[i - 1], ioR[i - 1], pendingL, pendingR))
            {
                vesk3->setSaturatorState (saturatorBefore);
                break;
            }

            const auto u2 = vesk3->saturate (driven[2], compensation);
            sideStep();
            const auto u3 = vesk3->saturate (driven[3], compensation);

            saturated[0] = u0;
            saturated[1] = u1;
            saturated[2] = u2;
            saturated[3] = u3;

            const auto next = i + 1;
            const auto readsNext = next < numSamples && settings[next].loFiBits >= 1.0f
                                   && allpassL.wholeFor (settings[next].timeL, bufferLength) >= 2
                                   && allpassR.wholeFor (settings[next].timeR, bufferLength) >= 2;
            if (! readsNext)
            {
                finishModel3Sample (vesk3->downsample (saturated), s, ioL[i], ioR[i], positionL, positionR);
                i = next;
                break;
            }

            pending = true;
            pendingL = positionL;
            pendingR = positionR;
            readAndUpsample (settings[next], 1, driven, positionL, positionR);
            i = next;
        }
    }
}

void DelayFx::processRun (float* ioL, float* ioR, const DelaySampleSettings* settings, int numSamples, int mode,
                          const SideWork* sideWork)
{
    switch (mode)
    {
        case 1:  processSamples<1> (ioL, ioR, settings, numSamples); break;
        case 2:  processSamplesModel2 (ioL, ioR, settings, numSamples); break;
        case 3:  processSamplesModel3 (ioL, ioR, settings, numSamples, sideWork); break;
        default: processSamplesModel0 (ioL, ioR, settings, numSamples); break;
    }
}
