#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Two translucent bipolar bars for the left and right LFO outputs: a positive value grows from the
// middle downwards, a negative one upwards.
class QelLfoValueDisplayComponent : public juce::Component
{
public:
    QelLfoValueDisplayComponent();
    ~QelLfoValueDisplayComponent() override;

    void paint (juce::Graphics& g) override;

    // -1 to 1; written by the panel's timer (message thread), which then repaints.
    float leftValue = 0.0f;
    float rightValue = 0.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QelLfoValueDisplayComponent)
};
