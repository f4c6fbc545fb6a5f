#pragma once

#include "engine/plugin/QelInterfaces.h"
#include "presets/bar/QelArrowButtonComponent.h"
#include "ui/QelUiInterfaces.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The preset bar: the current program's name between a previous and a next arrow. The arrows
// step through the preset folder; a click on the name opens the preset menu. The name follows
// the processor's program name, polled every 10 ms, so loads from anywhere show.
// Message thread only.
class PresetComponent : public juce::Component, public juce::Button::Listener, public juce::Timer
{
public:
    PresetComponent (IQelPresetPopupMenu* presetMenuToUse, IQelLookAndFeel* lookAndFeelToUse,
                     IQelProcessorInterface* processorToUse);
    ~PresetComponent() override;

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;
    void buttonClicked (juce::Button* button) override;

    // The menu's completion: passes every result (0 for a dismissed menu) on to the preset menu
    // while the bar still exists.
    static void optionsMenuStaticCallback (int result, PresetComponent* bar);

    // The options the preset menu is shown with.
    juce::PopupMenu::Options menuOptions();

    std::unique_ptr<QelArrowButtonComponent> previousButton;
    std::unique_ptr<QelArrowButtonComponent> nextButton;
    IQelPresetPopupMenu* presetMenu;
    IQelLookAndFeel* lookAndFeel;
    IQelProcessorInterface* processor;
    juce::String displayedName{"Default"};
    bool searchSubFolders = true;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetComponent)
};
