#include "editor/PluginEditor.h"
#include "engine/plugin/PluginProcessor.h"
#include "support/TempHome.h"

#include <benchmark/benchmark.h>

// Opening the editor at scale 1: the window, its look-and-feel and the whole panel with every
// control bound. Closing is not timed.
static void BM_EditorOpenAtScale1 (benchmark::State& state)
{
    TempHome home;
    juce::ScopedJuceInitialiser_GUI juce;
    QelAudioProcessor processor;

    for (auto _ : state)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
        benchmark::DoNotOptimize (editor.get());
        state.PauseTiming();
        editor.reset();
        state.ResumeTiming();
    }
}
BENCHMARK (BM_EditorOpenAtScale1)->Unit (benchmark::kMillisecond);

// The first full paint of the whole editor at scale 1 and 2 (what the window shows right after
// opening, and after a theme change).
static void BM_EditorFullPaint (benchmark::State& state)
{
    TempHome home;
    juce::ScopedJuceInitialiser_GUI juce;
    QelAudioProcessor processor;
    processor.properties->setScale ((float) state.range (0));
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor.createEditorIfNeeded());
    juce::Image image (juce::Image::ARGB, editor->getWidth(), editor->getHeight(), true);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        editor->paintEntireComponent (g, false);
        benchmark::DoNotOptimize (image.getPixelAt (1, 1));
    }
}
BENCHMARK (BM_EditorFullPaint)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);
