#pragma once

#include "ui/meters/MeterLed.h"

#include <juce_gui_basics/juce_gui_basics.h>

class QelAudioProcessor;

// The stereo output meter: two LED bars over a dB scale from -48 to +12. It reads the engine's
// output peaks itself every 20 ms.
class QelMeter : public juce::Component, private juce::Timer
{
public:
    explicit QelMeter (QelAudioProcessor* processor);
    ~QelMeter() override;

    void paint (juce::Graphics& g) override;

    // Bar level of a linear peak: 0 at or below 0, else (max (dB, -48) + 48) / 48 with no upper
    // limit (0 dB gives 1).
    static float levelForPeak (float peak) noexcept;

    MeterLed& leftBar() { return *left; }
    MeterLed& rightBar() { return *right; }

    // Reads the peaks once, as the timer does.
    void timerCallback() override;

    static constexpr int barWidth = 360, barX = 88, barHeight = 12, leftBarY = 14, rightBarY = 46;

private:
    // Not owned. Only its engine's outputLevelL/R are read: relaxed atomics written by the audio
    // thread.
    QelAudioProcessor* processor;
    std::unique_ptr<MeterLed> left, right;
    juce::Image overlay;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QelMeter)
};
