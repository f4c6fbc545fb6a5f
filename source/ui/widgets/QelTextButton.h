#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A toggle button drawn as a dark rounded plate with its text in green when on, dim white when
// off. Clicks toggle its state unless it is momentary (on only while held). Only the plate takes
// clicks: the panel sets BYP's box over the bottom of PANIC's plate.
class QelTextButton : public juce::ToggleButton
{
public:
    QelTextButton (juce::String text, bool momentary);
    ~QelTextButton() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    bool hitTest (int x, int y) override;
    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    static constexpr juce::uint32 onTextColour = 0xff2b9e66;
    static constexpr juce::uint32 offTextColour = 0x99ffffff;

    // The plate, in the button's own coordinates: 5 pixels inside its edges.
    juce::Rectangle<int> plateArea() const { return getLocalBounds().reduced (5); }

private:
    juce::String text;
    juce::Image overlay;
    bool momentary;
    bool pressed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QelTextButton)
};
