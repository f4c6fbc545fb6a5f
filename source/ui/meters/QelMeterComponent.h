#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The ducking gain-reduction bar, growing from the left.
class QelMeterComponent : public juce::Component
{
public:
    QelMeterComponent();
    ~QelMeterComponent() override;

    void mouseExit (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    // Below this the bar is not drawn.
    static constexpr float minimumLevel = 0.01f;

    // 0 to 1; written by the panel's timer (message thread) from the engine's gain-reduction
    // meter, which then repaints.
    float level = 0.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QelMeterComponent)
};
