#include "engine/plugin/PluginProcessor.h"
#include "support/TempHome.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

// The delay engine per model on 512-sample blocks of -12 dBFS noise (feedback 0.5, resonance
// 0.5, LFO time and filter depth 0.3), against a plain two-second stereo ring buffer with
// feedback. Counters:
//   ns_per_sample  nanoseconds per stereo sample
//   rt_factor_48k  how many times faster than real time at 48 kHz
//   x_reference    time per sample relative to the plain ring buffer
namespace
{
    constexpr int blockSize = 512;

    std::vector<float> makeNoise (int length, float peak)
    {
        std::vector<float> noise (static_cast<size_t> (length));
        juce::Random random (42);
        for (auto& v : noise)
            v = (random.nextFloat() * 2.0f - 1.0f) * peak;
        return noise;
    }

    const float minus12dB = 0.25118864f;

    // Two seconds of stereo line, integer read, feedback: the least a delay can do per sample.
    struct PlainRingBuffer
    {
        explicit PlainRingBuffer (float sampleRate)
            : length (static_cast<int> (2.0f * sampleRate)), left (static_cast<size_t> (length)),
              right (static_cast<size_t> (length))
        {
        }

        void process (float& l, float& r) noexcept
        {
            auto read = write - delay;
            if (read < 0)
                read += length;
            const auto yL = left[static_cast<size_t> (read)];
            const auto yR = right[static_cast<size_t> (read)];
            left[static_cast<size_t> (write)] = l + yL * 0.5f;
            right[static_cast<size_t> (write)] = r + yR * 0.5f;
            if (++write >= length)
                write = 0;
            l = l + yL;
            r = r + yR;
        }

        int length;
        std::vector<float> left, right;
        int write = 0;
        int delay = 33075;
    };

    double referenceNanosPerSample = 0.0;

    // isReference: the plain ring buffer, whose last (longest) run every other run compares with.
    template <typename ProcessBlock>
    void runBlocks (benchmark::State& state, ProcessBlock&& processBlock, bool isReference = false)
    {
        std::int64_t samples = 0;
        const auto start = std::chrono::steady_clock::now();
        for (auto _ : state)
        {
            processBlock();
            samples += blockSize;
        }
        const auto elapsed = std::chrono::duration<double, std::nano> (std::chrono::steady_clock::now() - start).count();
        const auto nanosPerSample = elapsed / static_cast<double> (samples);

        state.SetItemsProcessed (samples);
        state.counters["ns_per_sample"] = nanosPerSample;
        state.counters["rt_factor_48k"] = 1.0e9 / 48000.0 / nanosPerSample;
        if (isReference)
            referenceNanosPerSample = nanosPerSample;
        else if (referenceNanosPerSample > 0.0)
            state.counters["x_reference"] = nanosPerSample / referenceNanosPerSample;
    }
}

// Registered first, so that the engine runs can report their ratio to it.
static void BM_PlainRingBuffer (benchmark::State& state)
{
    PlainRingBuffer line (44100.0f);
    const auto noise = makeNoise (blockSize * 2, minus12dB);
    float out = 0.0f;
    runBlocks (state, [&]
    {
        for (int i = 0; i < blockSize; ++i)
        {
            auto l = noise[static_cast<size_t> (2 * i)];
            auto r = noise[static_cast<size_t> (2 * i + 1)];
            line.process (l, r);
            out += l + r;
        }
        benchmark::DoNotOptimize (out);
    }, true);
}
BENCHMARK (BM_PlainRingBuffer);

// Arguments: model 0..4, option FX off/on, sample rate.
static void BM_DelayEngine (benchmark::State& state)
{
    TempHome home;
    juce::ScopedJuceInitialiser_GUI juce;
    QelAudioProcessor processor;
    auto& params = *processor.params;
    auto& engine = *processor.delayEngine;

    auto set = [&] (const juce::String& id, float realValue)
    {
        auto* parameter = params.getParameter (id);
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (realValue));
    };
    const auto sampleRate = static_cast<float> (state.range (2));
    engine.setSampleRate (sampleRate);
    set (params.veskMode, static_cast<float> (state.range (0)));
    set (params.optionFx, state.range (1) != 0 ? 1.0f : 0.0f);
    set (params.feedbackL, 0.5f);
    set (params.filterResonance, 0.5f);
    set (params.timeDepth, 0.3f);
    set (params.filterDepth, 0.3f);

    const auto noise = makeNoise (blockSize * 2, minus12dB);
    const float silence = 0.0f;
    float out = 0.0f;
    auto processBlock = [&]
    {
        engine.setLfoRateHz (engine.lfoRateSetting); // the processor's per-block refresh
        for (int i = 0; i < blockSize; ++i)
        {
            auto l = noise[static_cast<size_t> (2 * i)];
            auto r = noise[static_cast<size_t> (2 * i + 1)];
            engine.process (&l, &r, &silence, &silence);
            out += l + r;
        }
        benchmark::DoNotOptimize (out);
    };

    // Fill the lines and let the smoothers settle before timing.
    for (int b = 0; b < static_cast<int> (2.5f * sampleRate) / blockSize; ++b)
        processBlock();

    runBlocks (state, processBlock);
}
BENCHMARK (BM_DelayEngine)
    ->ArgNames ({ "model", "fx", "rate" })
    ->ArgsProduct ({ { 0, 1, 2, 3, 4 }, { 0, 1 }, { 44100, 96000 } });
