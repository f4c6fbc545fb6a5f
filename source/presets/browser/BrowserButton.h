#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The browser's icon and dialog buttons: an embedded SVG icon in its off colour, its on colour
// while on, and the on colour lightened while the mouse is over it when off; or a text. A momentary button is on only while pressed and reports the press
// and the release as clicks, so listeners act once per press by acting only while it is on; a
// button that is not momentary toggles on every click.
class BrowserButton : public juce::Button
{
public:
    // Icon button from SVG text.
    BrowserButton (const juce::String& svgText, juce::Colour onColour, juce::Colour offColour, bool momentary);
    // Text button (the dialog's buttons).
    BrowserButton (const juce::String& buttonText, bool momentary);

    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void buttonStateChanged() override;

    // Height of the text of a text button.
    float fontSize = 15.0f;

private:
    std::unique_ptr<juce::Drawable> offIcon;
    std::unique_ptr<juce::Drawable> onIcon;
    std::unique_ptr<juce::Drawable> hoverIcon;
    bool isMomentary = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BrowserButton)
};
