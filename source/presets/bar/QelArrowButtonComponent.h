#pragma once

#include "ui/QelUiInterfaces.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The preset bar's triangular previous/next button. Momentary: on while held, and the press
// and the release each reach the listeners, so a step happens on the press.
class QelArrowButtonComponent : public juce::Button
{
public:
    QelArrowButtonComponent (IQelLookAndFeel& lookAndFeelToUse, bool pointsLeftToUse, bool momentaryToUse);
    ~QelArrowButtonComponent() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    // The triangle inside a button of the given size.
    static juce::Path triangle (float width, float height, bool pointsLeft);

    bool momentary;
    bool pointsLeft;
    IQelLookAndFeel* lookAndFeel;

private:
    bool pressed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QelArrowButtonComponent)
};
