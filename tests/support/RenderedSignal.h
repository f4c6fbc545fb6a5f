#pragma once

#include "engine/delay/DelayEngine.h"
#include "engine/plugin/PluginProcessor.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

// The output of N samples run through a delay engine or a processor, with a few measurements
// that the engine tests need. Inputs are given as functions of the sample index.
struct RenderedSignal
{
    using Source = std::function<float (int sampleIndex)>;

    std::vector<float> left, right;

    static float silence (int) { return 0.0f; }

    static Source impulseAt (int position, float height = 1.0f)
    {
        return [=] (int i) { return i == position ? height : 0.0f; };
    }

    static Source constant (float value)
    {
        return [=] (int) { return value; };
    }

    // Runs numSamples stereo samples through the engine, one process call per sample.
    static RenderedSignal render (DelayEngine& engine, int numSamples, const Source& inputL, const Source& inputR,
                                  const Source& sidechainL = silence, const Source& sidechainR = silence)
    {
        RenderedSignal out;
        out.left.resize (static_cast<size_t> (numSamples));
        out.right.resize (static_cast<size_t> (numSamples));
        for (int i = 0; i < numSamples; ++i)
        {
            auto l = inputL (i);
            auto r = inputR (i);
            const auto scL = sidechainL (i);
            const auto scR = sidechainR (i);
            engine.process (&l, &r, &scL, &scR);
            out.left[static_cast<size_t> (i)] = l;
            out.right[static_cast<size_t> (i)] = r;
        }
        return out;
    }

    // Runs numSamples stereo samples through the processor's processBlock in blocks.
    static RenderedSignal render (QelAudioProcessor& processor, int numSamples, int blockSize, const Source& inputL,
                                  const Source& inputR)
    {
        RenderedSignal out;
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        for (int start = 0; start < numSamples; start += blockSize)
        {
            const auto n = std::min (blockSize, numSamples - start);
            buffer.setSize (2, n, false, false, true);
            for (int i = 0; i < n; ++i)
            {
                buffer.setSample (0, i, inputL (start + i));
                buffer.setSample (1, i, inputR (start + i));
            }
            processor.processBlock (buffer, midi);
            for (int i = 0; i < n; ++i)
            {
                out.left.push_back (buffer.getSample (0, i));
                out.right.push_back (buffer.getSample (1, i));
            }
        }
        return out;
    }

    const std::vector<float>& channel (int c) const { return c == 0 ? left : right; }

    // Index of the largest magnitude in [from, to) of a channel.
    static int peakIndex (const std::vector<float>& x, int from, int to)
    {
        to = std::min (to, static_cast<int> (x.size()));
        int best = from;
        for (int i = from; i < to; ++i)
            if (std::abs (x[static_cast<size_t> (i)]) > std::abs (x[static_cast<size_t> (best)]))
                best = i;
        return best;
    }

    // Largest magnitude in [from, to) of a channel.
    static float peak (const std::vector<float>& x, int from, int to)
    {
        to = std::min (to, static_cast<int> (x.size()));
        float best = 0.0f;
        for (int i = from; i < to; ++i)
            best = std::max (best, std::abs (x[static_cast<size_t> (i)]));
        return best;
    }

    // Centre of gravity of the squared signal in [from, to): the arrival time of an echo,
    // with sub-sample resolution.
    static double energyCentre (const std::vector<float>& x, int from, int to)
    {
        to = std::min (to, static_cast<int> (x.size()));
        double sum = 0.0, weighted = 0.0;
        for (int i = from; i < to; ++i)
        {
            const auto e = static_cast<double> (x[static_cast<size_t> (i)]) * x[static_cast<size_t> (i)];
            sum += e;
            weighted += e * i;
        }
        return sum > 0.0 ? weighted / sum : -1.0;
    }

    bool allFinite() const
    {
        auto finite = [] (float v) { return std::isfinite (v); };
        return std::all_of (left.begin(), left.end(), finite) && std::all_of (right.begin(), right.end(), finite);
    }
};
