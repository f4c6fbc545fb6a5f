// Measures what an open editor costs while the host's transport runs: the editor on the desktop
// (an X display, e.g. under xvfb-run), an audio thread that processes real-time blocks of a sine
// with a playing transport, and the process's CPU time over a number of seconds.
//
// usage: qel_editor_idle_cpu [scale (default 1)] [seconds (default 10)] [--no-editor]
// Prints the CPU time of the whole process, of the audio thread and of the rest (the message
// thread with the editor, the framework's threads), each as a percentage of one core.

#include "editor/PluginEditor.h"
#include "engine/plugin/PluginProcessor.h"
#include "support/TempHome.h"
#include "support/X11ParentWindow.h"

#include <atomic>
#include <cmath>
#include <ctime>
#include <iostream>
#include <thread>

namespace
{
    double cpuSeconds (clockid_t clock)
    {
        timespec t {};
        clock_gettime (clock, &t);
        return (double) t.tv_sec + (double) t.tv_nsec * 1e-9;
    }

    struct PlayingTransport : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setIsPlaying (true);
            info.setBpm (120.0);
            info.setTimeInSamples (samples.load());
            info.setTimeInSeconds ((double) samples.load() / 48000.0);
            info.setPpqPosition ((double) samples.load() / 48000.0 * 2.0);
            info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 4, 4 });
            return info;
        }

        std::atomic<juce::int64> samples { 0 };
    };
}

int main (int argc, char** argv)
{
    const auto scale = argc > 1 ? (float) std::atof (argv[1]) : 1.0f;
    const auto seconds = argc > 2 ? std::atoi (argv[2]) : 10;
    const auto withEditor = ! (argc > 3 && juce::String (argv[3]) == "--no-editor");

    juce::ScopedJuceInitialiser_GUI juce;
    installHostXErrorHandler();
    TempHome home;
    QelAudioProcessor processor;
    constexpr int blockSize = 512;
    constexpr double sampleRate = 48000.0;
    processor.setPlayConfigDetails (2, 2, sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
    PlayingTransport transport;
    processor.setPlayHead (&transport);
    processor.properties->setScale (scale);

    std::unique_ptr<juce::AudioProcessorEditor> editor;
    if (withEditor)
    {
        editor.reset (processor.createEditorIfNeeded());
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible (true);
    }

    std::atomic<bool> running { true };
    std::atomic<double> audioCpu { 0.0 };
    std::thread audio ([&]
    {
        // A host hands over audio it already has: the sine is worked out once. At 187.5 Hz a
        // cycle is 256 samples, so every block starts where the last one ended.
        juce::AudioBuffer<float> sine (1, blockSize);
        for (int i = 0; i < blockSize; ++i)
            sine.setSample (0, i, (float) (0.3 * std::sin (juce::MathConstants<double>::twoPi * i / 256.0)));

        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;
        auto next = std::chrono::steady_clock::now();
        const auto blockTime = std::chrono::microseconds ((int) (1e6 * blockSize / sampleRate));
        while (running.load())
        {
            buffer.copyFrom (0, 0, sine, 0, 0, blockSize);
            buffer.copyFrom (1, 0, sine, 0, 0, blockSize);
            processor.processBlock (buffer, midi);
            transport.samples += blockSize;
            audioCpu = cpuSeconds (CLOCK_THREAD_CPUTIME_ID);
            next += blockTime;
            std::this_thread::sleep_until (next);
        }
    });

    // The loop waits for events as a host's does (runDispatchLoopUntil would poll every
    // millisecond and measure itself). The first second holds the opening and the first paint;
    // it is not counted.
    double processStart = 0.0, audioStart = 0.0;
    juce::Timer::callAfterDelay (1000, [&]
    {
        processStart = cpuSeconds (CLOCK_PROCESS_CPUTIME_ID);
        audioStart = audioCpu.load();
    });
    juce::Timer::callAfterDelay (1000 + seconds * 1000, [] { juce::MessageManager::getInstance()->stopDispatchLoop(); });
    juce::MessageManager::getInstance()->runDispatchLoop();

    const auto processUsed = cpuSeconds (CLOCK_PROCESS_CPUTIME_ID) - processStart;
    const auto audioUsed = audioCpu.load() - audioStart;

    running = false;
    audio.join();
    editor.reset();

    const auto percent = [seconds] (double used) { return 100.0 * used / seconds; };
    std::cout << "scale " << scale << (withEditor ? ", editor open" : ", no editor") << ", " << seconds << " s\n"
              << "  process:      " << percent (processUsed) << " % of one core\n"
              << "  audio thread: " << percent (audioUsed) << " %\n"
              << "  the rest:     " << percent (processUsed - audioUsed) << " %\n";
    return 0;
}
