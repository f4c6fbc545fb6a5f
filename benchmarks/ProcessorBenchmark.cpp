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

// Building an instance, as a host's scan does, over a fresh preset folder that already holds a
// folder (so no factory presets are unpacked); the second row adds a link to "/" beside it, which
// the start-up preset search follows. Each iteration builds and destroys one processor.
static void constructProcessors (benchmark::State& state, bool withLinkToRoot)
{
    TempHome home;
    juce::ScopedJuceInitialiser_GUI juce;
    const auto presets = home.path().getChildFile (".wenzorra/QEL-Vesk-X/presets");
    presets.getChildFile ("Mine").createDirectory();
    if (withLinkToRoot)
        juce::File ("/").createSymbolicLink (presets.getChildFile ("everything"), true);

    for (auto _ : state)
    {
        auto processor = std::make_unique<QelAudioProcessor>();
        benchmark::DoNotOptimize (processor.get());
    }
}

static void BM_ProcessorConstruction (benchmark::State& state)
{
    constructProcessors (state, false);
}
BENCHMARK (BM_ProcessorConstruction)->Unit (benchmark::kMillisecond);

static void BM_ProcessorConstructionWithLinkToRootInPresetFolder (benchmark::State& state)
{
    constructProcessors (state, true);
}
BENCHMARK (BM_ProcessorConstructionWithLinkToRootInPresetFolder)->Unit (benchmark::kMillisecond);
