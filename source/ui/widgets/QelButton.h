#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A flat two-colour text button: dark text on a light fill when on, light text on a dark fill when
// off. Clicks toggle its state unless it is momentary (on only while held).
class QelButton : public juce::Button
{
public:
    QelButton (juce::String text, bool momentary);
    ~QelButton() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    virtual void setBackgroundColour (juce::Colour colour);

protected:
    bool momentary;
    juce::String text;
    bool pressed = false;
    float fontSize = 13.0f;
    juce::Colour backgroundColour{0xff1c1c1e};
    juce::Colour foregroundColour{0xffa0a0a0};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QelButton)
};
