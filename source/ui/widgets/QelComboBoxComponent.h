#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A combo box drawn as a dark plate with its selected text and a small triangle; the framework's
// own label stays invisible. Keys go to the parent.
class QelComboBoxComponent : public juce::ComboBox
{
public:
    QelComboBoxComponent();
    ~QelComboBoxComponent() override;

    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;

private:
    juce::Colour textColour{0xffcccccc};
    juce::Image overlay;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QelComboBoxComponent)
};
