#include "DelayFx.h"

#include <algorithm>
#include <cmath>

namespace
{
    // 2 tanh (v / 2) through the fast power of two.
    inline float twoTanhHalf (float v) noexcept
    {
        const auto p = fastPow2 (((v * 0.5f) * -2.0f) * 1.442695f);
        return 2.0f * (2.0f / (p + 1.0f) - 1.0f);
    }

    // Limits to -1..1; a NaN becomes -1, so it cannot reach the Tube's history.
    inline float clampUnit (float x) noexcept { return x > -1.0f ? (x < 1.0f ? x : 1.0f) : -1.0f; }

    // Reads the line d = max (1, t (length - 1)) samples back through a first-order all-pass:
    // an exact delay of whole samples, interpolated in between.
    inline float readAllpass (const float* buffer, int length, int write, float t, int& read, float& state) noexcept
    {
        const auto d = std::max (1.0f, t * static_cast<float> (length - 1));
        const auto whole = static_cast<int> (d); // d >= 1, so truncation is floor
        const auto frac = d - static_cast<float> (whole);
        read = write - whole;
        if (read < 0)
            read += length;
        const auto previous = read == 0 ? length - 1 : read - 1;
        const auto eta = (1.0f - frac) / (1.0f + frac);
        const auto y = buffer[previous] + eta * buffer[read] - eta * state;
        state = y;
        return y;
    }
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
    filterL.cutoffInputScale = scale;
    filterR.cutoffInputScale = scale;
}

DelayFx::~DelayFx() = default;

void DelayFx::clearBufferAndInitValues()
{
    std::fill (bufferL.get(), bufferL.get() + bufferLength + 2, 0.0f);
    std::fill (bufferR.get(), bufferR.get() + bufferLength + 2, 0.0f);
    readL = writeL = readR = writeR = 0;
    allpassL = allpassR = 0.0f;

    ladderL->clear();
    ladderR->clear();
    highPassL->clear();
    highPassR->clear();
    filterL.clear();
    filterR.clear();

    vesk3->clear();
}

void DelayFx::processModel0 (float x, float& in, float& wet, float& feedback, float fb, float cut,
                             const DelaySampleSettings& s, FilterMoog24& ladder, OnePoleHighPass& highPass)
{
    const auto twoDrive = 2.0f * s.drive;
    const auto a = x * twoDrive;
    const auto c = a > 0.0f ? 1.0f : 1.001f;
    auto clipped = a * (std::abs (a) + c) / (a * a + 1.0f);
    clipped = clipped / twoDrive;
    const auto h = highPass.process (clipped, s.highPass);
    auto o = twoTanhHalf (h);

    if (s.optionFx)
    {
        // The ladder colours only the output; the loop carries the unfiltered saturation.
        wet = o;
        ladder.process (&wet, cut, s.resonance, 0);
        feedback = o * fb * 2.0f;
    }
    else
    {
        // The resonant ladder filters what enters the line; the echo runs through its
        // feedback-free twin.
        ladder.processSpecial (&in, &o, cut, s.resonance, 0);
        wet = o;
        feedback = o * fb * 2.0f;
    }
}

void DelayFx::processModel1 (float x, float& wet, float& feedback, float fb, float cut, const DelaySampleSettings& s,
                             Filter2& filter, OnePoleHighPass& highPass)
{
    const auto a = x * s.drive;
    const auto magnitude = std::abs (a);
    auto clipped = a * ((magnitude + 0.8f) + 1.0f) / ((a * a - 0.19999999f * magnitude) + 1.0f);
    clipped = clampUnit (clipped / s.drive);
    auto h = highPass.process (clipped, s.highPass);
    const auto resonance = s.resonance * 0.9f;

    if (s.optionFx)
    {
        wet = h;
        filter.process (&wet, cut, resonance, false);
        feedback = h * fb * 1.3f;
    }
    else
    {
        filter.process (&h, cut, resonance, false);
        wet = h;
        feedback = h * fb * 1.3f;
    }
}

void DelayFx::processModel2 (float x, float& wet, float& feedback, float fb, float cut, const DelaySampleSettings& s,
                             Filter2& filter, Tube& tube, OnePoleHighPass& highPass)
{
    x = clampUnit (x);
    const auto resonance = s.resonance * 0.9f;
    if (! s.optionFx)
        filter.process (&x, cut, resonance, false);

    const auto d2 = s.drive * 0.8f + 0.05f;
    auto t = tube.process (x, d2 * 0.3f);
    t = t / (6.0f * d2 * d2 + 1.0f);

    // The Tube stays out of the loop.
    const auto o = twoTanhHalf (x);

    if (s.optionFx)
        filter.process (&t, cut, resonance, false);

    wet = highPass.process (t, s.highPass) * 10.0f;
    feedback = o * fb * 2.0f;
}

void DelayFx::process (float& ioL, float& ioR, const DelaySampleSettings& s, int mode)
{
    auto inL = ioL;
    auto inR = ioR;

    auto xL = readAllpass (bufferL.get(), bufferLength, writeL, s.timeL, readL, allpassL);
    auto xR = readAllpass (bufferR.get(), bufferLength, writeR, s.timeR, readR, allpassR);

    // The all-pass states keep the values before quantising.
    if (s.loFiBits < 1.0f)
        bitReduction->quantise (xL, xR, s.loFiBits, 1.0f);

    float wetL, wetR, fL, fR;
    switch (mode)
    {
        case 1:
            processModel1 (xL, wetL, fL, s.feedbackL, s.cutL, s, filterL, *highPassL);
            processModel1 (xR, wetR, fR, s.feedbackR, s.cutR, s, filterR, *highPassR);
            break;
        case 2:
            processModel2 (xL, wetL, fL, s.feedbackL, s.cutL, s, filterL, tubeL, *highPassL);
            processModel2 (xR, wetR, fR, s.feedbackR, s.cutR, s, filterR, tubeR, *highPassR);
            break;
        case 3:
            vesk3->process (xL, xR, s, fL, fR, wetL, wetR);
            break;
        default:
            processModel0 (xL, inL, wetL, fL, s.feedbackL, s.cutL, s, *ladderL, *highPassL);
            processModel0 (xR, inR, wetR, fR, s.feedbackR, s.cutR, s, *ladderR, *highPassR);
            break;
    }

    const auto sL = fL + inL;
    const auto sR = fR + inR;
    auto* lineL = bufferL.get();
    auto* lineR = bufferR.get();
    if (s.pingPong)
    {
        lineR[writeR] = sL;
        lineL[writeL] = sR;
    }
    else
    {
        lineL[writeL] = sL;
        lineR[writeR] = sR;
    }

    if (++writeL >= bufferLength) writeL = 0;
    if (++writeR >= bufferLength) writeR = 0;
    if (++readL >= bufferLength) readL = 0;
    if (++readR >= bufferLength) readR = 0;

    ioL = wetL;
    ioR = wetR;
}
