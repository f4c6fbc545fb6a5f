#pragma once

#include "engine/documents/QelProperties.h"
#include "engine/plugin/QelInterfaces.h"
#include "presets/bar/PresetComponent.h"
#include "presets/browser/QelPresetBrowserComponent.h"
#include "ui/QelUiInterfaces.h"
#include "ui/widgets/QelIconButtonComponent.h"

// A transparent layer over the whole editor panel with the preset bar and four icon buttons:
// show the preset browser, save a preset, undo and redo. It owns the preset browser and shows
// it as a child when asked; the browser removes itself when it closes. Clicks on empty toolbar
// areas reach the panel's controls below. Message thread only.
class ToolbarComponent : public juce::Component, public juce::Button::Listener
{
public:
    ToolbarComponent (IQelProcessorInterface* processorToUse, QelPropertiesBase* settings,
                      IQelLookAndFeel* lookAndFeelToUse, IQelPresetPopupMenu* presetMenu);
    ~ToolbarComponent() override;

    void resized() override;
    void buttonClicked (juce::Button* button) override;

    // Icon colours: the look-and-feel's text colour, and darker by 0.4 while not hovered.
    static juce::Colour normalIconColour (juce::Colour textColour) { return textColour.darker (0.4f); }

    std::unique_ptr<QelIconButtonComponent> browserButton;
    std::unique_ptr<QelIconButtonComponent> saveButton;
    std::unique_ptr<QelIconButtonComponent> undoButton;
    std::unique_ptr<QelIconButtonComponent> redoButton;
    std::unique_ptr<PresetComponent> presetBar;
    std::unique_ptr<QelPresetBrowserComponent> browser;
    IQelProcessorInterface* processor;
    float scale = 1.0f;
    bool centreBar = false;
    int barX = 0;
    float barWidth = 300.0f;

private:
    void showBrowser();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ToolbarComponent)
};
