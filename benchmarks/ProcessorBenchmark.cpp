#include "engine/plugin/PluginProcessor.h"
#include "support/TempHome.h"

#include <benchmark/benchmark.h>

// The whole processor on 512-sample stereo blocks at 48 kHz.
static void BM_ProcessorBlock (benchmark::State& state)
{
    TempHome home;
    juce::ScopedJuceInitialiser_GUI juce;
    QelAudioProcessor processor;
    processor.setPlayConfigDetails (2, 2, 48000.0, 512);
    processor.prepareToPlay (48000.0, 512);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::Random random (1);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 512; ++i)
            buffer.setSample (c, i, (random.nextFloat() * 2.0f - 1.0f) * 0.25f);
    juce::MidiBuffer midi;

    for (auto _ : state)
    {
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.SetItemsProcessed (state.iterations() * 512);
}
BENCHMARK (BM_ProcessorBlock);
