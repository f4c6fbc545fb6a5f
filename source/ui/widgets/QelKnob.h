#pragma once

#include "ui/widgets/LeftButtonSlider.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The panel's rotary knob, drawn in code: a 13-tick scale with optional minimum and maximum texts,
// a dark body with a blurred drop shadow, a fluted cap with ten notches that turns with the value,
// an inner disc and a pointer, finished with the texture. Values run from 0 to 1; a vertical drag
// of 200 pixels covers the range. Only the left button turns it, and only within its drawn disc.
class QelKnob : public LeftButtonSlider
{
public:
    QelKnob (juce::String minText, juce::String maxText);
    ~QelKnob() override;

    void paint (juce::Graphics& g) override;
    bool hitTest (int x, int y) override;

    // Pointer angle in radians for a value: 0 points straight up, positive is clockwise; the knob
    // turns through 4.71 rad (about 270 degrees).
    static float angleForValue (float value) { return 4.71f * value - 2.355f; }

    // Below this width the knob has no room for its minimum and maximum texts.
    static constexpr int minimumWidthForTexts = 41;

private:
    juce::String minText;
    juce::String maxText;
    juce::Image overlay;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QelKnob)
};
