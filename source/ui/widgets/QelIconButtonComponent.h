#pragma once

#include "ui/widgets/QelButton.h"

// A button that shows an SVG icon in three colourings: off, hover (over an off button) and on.
// The icon's opaque black is replaced by each colouring; other colours in the icon stay. The
// background is transparent unless a colour is set.
class QelIconButtonComponent : public QelButton
{
public:
    QelIconButtonComponent (juce::String& svgText, juce::Colour onColour, juce::Colour offColour, bool momentary);
    ~QelIconButtonComponent() override;

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void enablementChanged() override;
    void resized() override;
    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;
    void buttonStateChanged() override;
    void setBackgroundColour (juce::Colour colour) override;

    // Shows the drawables that match the toggle state, the mouse-over flag and the enabled state.
    void updateVisibility();

    // Each channel moved towards white: c' = 255 - (255 - c) * numerator / denominator, truncated;
    // alpha kept.
    static juce::Colour lightened (juce::Colour colour, int numerator, int denominator);

    // The panel recolours the icon when a theme is applied: it replaces each drawable's current
    // colour with Drawable::replaceColour and stores the new one here.
    std::unique_ptr<juce::Drawable> offDrawable, hoverDrawable, onDrawable;
    juce::Colour offColour, hoverColour, onColour;

private:
    bool mouseOver = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QelIconButtonComponent)
};
