#pragma once

#include "ui/QelUiInterfaces.h"

#include <juce_gui_basics/juce_gui_basics.h>

// A flat text button in the look-and-feel's text and background colours: text on background when
// off, the colours swapped when on. The look-and-feel must outlive the button.
class QelSimpleTextButtonComponent : public juce::Button
{
public:
    QelSimpleTextButtonComponent (IQelLookAndFeel& lookAndFeel, juce::String text, bool momentary);
    ~QelSimpleTextButtonComponent() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    bool momentary;
    juce::String text;
    IQelLookAndFeel& colours;
    bool pressed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QelSimpleTextButtonComponent)
};
