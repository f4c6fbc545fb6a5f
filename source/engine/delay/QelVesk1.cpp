#include "engine/delay/QelVesk1.h"

#include "engine/delay/StereoLineWrite.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
    // Whole-sample delay of t (0..1) of the line: 1 to length samples.
    inline int wholeSampleDelay (float t, int length) noexcept
    {
        const auto exact = static_cast<double> (t) * static_cast<double> (length - 1);
        auto n = exact > 0.0 ? static_cast<int> (std::min (exact, static_cast<double> (length) + 1.0)) : 0;
        if (n <= 0)
            n = 1;
        if (n > length)
            n = length;
        return n;
    }
}

QelVesk1::QelVesk1() = default;
QelVesk1::~QelVesk1() = default;

void QelVesk1::setSampleRate (float sampleRate)
{
    bufferLength = static_cast<int> (std::floor (sampleRate + sampleRate));
    bitReduction = std::make_unique<QelBitReduction>();
    bufferL.reset (new float[static_cast<size_t> (bufferLength) + 2]());
    bufferR.reset (new float[static_cast<size_t> (bufferLength) + 2]());

    cutoffScale = std::min (1.0f, 44100.0f / sampleRate);
    filter = std::make_unique<StereoFilter2>();
    filter->setCutoffInputScale (cutoffScale);

    highPassL = std::make_unique<OnePoleHighPass> (cutoffScale);
    highPassR = std::make_unique<OnePoleHighPass> (cutoffScale);

    writeL = writeR = 0;
}

void QelVesk1::clear()
{
    std::fill (bufferL.get(), bufferL.get() + bufferLength + 2, 0.0f);
    std::fill (bufferR.get(), bufferR.get() + bufferLength + 2, 0.0f);
    writeL = writeR = 0;

    // A clear that left these alone would let a runaway filter state outlive it. The cutoff
    // scale for the sample rate stays as it was.
    filter->clear();
    filter->setCutoffInputScale (cutoffScale);
    highPassL->clear();
    highPassR->clear();
}

namespace
{
    // The feedback gain drives the soft clip; the drive is taken out again afterwards.
    inline float driveAndClip (float q, float fb, float k) noexcept
    {
        const auto a = q * fb * k;
        // A zero passes the clip as the same zero while 1 / k is finite; without feedback that is
        // every sample.
        if (a == 0.0f && k >= 1.0f)
            return a;
        const auto magnitude = std::abs (a);
        const auto clipped = a * ((magnitude + 0.8f) + 1.0f) / ((a * a - 0.19999999f * magnitude) + 1.0f);
        return clipped * (1.0f / k);
    }
}

void QelVesk1::processRun (float* ioL, float* ioR, const DelaySampleSettings* settings, int numSamples)
{
    for (int i = 0; i < numSamples; ++i)
    {
        auto wL = ioL[i];
        auto wR = ioR[i];
        process (wL, wR, settings[i]);
        if (! (std::abs (wL) <= std::numeric_limits<float>::max() && std::abs (wR) <= std::numeric_limits<float>::max()))
        {
            wL = wR = 0.0f;
            clear();
        }
        ioL[i] = wL;
        ioR[i] = wR;
    }
}

void QelVesk1::process (float& ioL, float& ioR, const DelaySampleSettings& s)
{
    const auto inL = ioL;
    const auto inR = ioR;

    auto readL = writeL - wholeSampleDelay (s.timeL, bufferLength);
    if (readL < 0)
        readL += bufferLength;
    auto readR = writeR - wholeSampleDelay (s.timeR, bufferLength);
    if (readR < 0)
        readR += bufferLength;

    auto* lineL = bufferL.get();
    auto* lineR = bufferR.get();
    auto qL = lineL[readL];
    auto qR = lineR[readR];
    // Always quantised, at 24 bits when the lo-fi setting is off.
    bitReduction->quantise (qL, qR, s.loFiBits, 1.0f);

    // Both channels side by side; each keeps its own arithmetic and filter states.
    const auto k = s.drive * 4.0f + 1.0f;
    const auto clippedL = driveAndClip (qL, s.feedbackL, k);
    const auto clippedR = driveAndClip (qR, s.feedbackR, k);
    auto hL = highPassL->process (clippedL, s.highPass);
    auto hR = highPassR->process (clippedR, s.highPass);
    if (! s.optionFx)
    {
        filter->process (hL, hR, s.cutL, s.cutR, s.resonance);
    }

    // The feedback gain acts a second time on the way into the line.
    const auto sL = 2.0f * s.feedbackL * hL + inL;
    const auto sR = 2.0f * s.feedbackR * hR + inR;
    writeStereoLines (lineL, lineR, writeL, writeR, bufferLength, sL, sR, s.pingPong);

    if (s.optionFx)
    {
        filter->process (hL, hR, s.cutL, s.cutR, s.resonance);
    }

    ioL = 4.0f * hL;
    ioR = 4.0f * hR;
}
