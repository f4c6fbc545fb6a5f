#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// One 40-segment LED bar of the output meter: green up to segment 30, yellow to 36, red above.
class MeterLed : public juce::Component
{
public:
    MeterLed();
    ~MeterLed() override;

    void paint (juce::Graphics& g) override;

    static constexpr int numSegments = 40;

    // Segments lit for a level: 1.0 lights all of them; below 1/40 none; NaN none.
    static int litSegments (float level) noexcept;

    static juce::Colour segmentColour (int segment, int lit) noexcept;
    static juce::Colour borderShade (juce::Colour segment) noexcept;

    // 0 to 1 for -48 to 0 dB, more for louder peaks; -96 at start lights nothing. Written by the
    // output meter's timer (message thread).
    float level = -96.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeterLed)
};
