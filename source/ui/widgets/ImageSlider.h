#pragma once

#include "ui/widgets/LeftButtonSlider.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The vertical fader of the dry and wet levels: a recessed track, rendered into an image on every
// resize, and a cap drawn at the value's height. Values run from 0 (cap at the bottom) to 1 (top).
// Only the left button moves it, and only within the column that its cap travels in.
class ImageSlider : public LeftButtonSlider
{
public:
    // dragDistance: pixels of mouse travel for the full range.
    explicit ImageSlider (int dragDistance);
    ~ImageSlider() override;

    void paint (juce::Graphics& g) override;
    void resized() override;
    bool hitTest (int x, int y) override;

    // Draws the cap with its body's top edge at y + 12 (the cap is 22 high, at x 14 to 54).
    void paintKnob (juce::Graphics& g, float y);

    // Top of the cap's drawing frame for a value: the body then spans y + 12 to y + 34.
    static float capYForValue (int height, float value) { return (float) (height - 54) * (1.0f - value); }

    // The cap's column: x 14 to 54, from the cap's top at the highest value to its bottom at the
    // lowest.
    static juce::Rectangle<int> capTravel (int height) { return { 14, 12, 40, height - 32 }; }

private:
    int dragDistance;
    juce::Image overlay;
    juce::Image trackImage;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ImageSlider)
};
