#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// An LCD-style text display (delay times, LFO rate): at most six characters in the embedded LCD
// font on the theme's LCD colours, with scan lines and an inner shadow.
class QelDigitalLabel : public juce::Component
{
public:
    QelDigitalLabel();
    ~QelDigitalLabel() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // Characters shown; a longer text shows its start.
    static constexpr int maximumCharacters = 6;

    // The embedded LCD typeface, built from its byte array with the array's own size.
    static juce::Typeface::Ptr createLcdTypeface();

    // The label's font: its own LCD typeface at a height of 14 pixels. Built from the typeface
    // itself: a lookup by name would go through the look-and-feel, which maps every name to Roboto.
    juce::Font getLcdFont() const;

    // Written by the panel's timer (message thread), which then repaints the label.
    juce::String text;

private:
    juce::Typeface::Ptr typeface;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QelDigitalLabel)
};
