/*
 * Draws the preset bar and routes its input. The arrow buttons step through presets via
 * ChangePresetUtil, and a mouse press on the bar opens the preset menu asynchronously. A 10 ms
 * timer copies the processor's program name into displayedName and repaints only when it changed.
 */
#include "presets/bar/PresetComponent.h"

#include "presets/bar/ChangePresetUtil.h"
#include "ui/lookandfeel/QelLookAndFeel.h"

PresetComponent::PresetComponent (IQelPresetPopupMenu* presetMenuToUse, IQelLookAndFeel* lookAndFeelToUse,
                                  IQelProcessorInterface* processorToUse)
    : presetMenu (presetMenuToUse)
    , lookAndFeel (lookAndFeelToUse)
    , processor (processorToUse)
{
    previousButton = std::make_unique<QelArrowButtonComponent> (*lookAndFeel, true, true);
    nextButton = std::make_unique<QelArrowButtonComponent> (*lookAndFeel, false, true);
    for (auto* button : {previousButton.get(), nextButton.get()})
    {
        // With toggling on, an arrow is on while held, and the press and the release each reach
        // buttonClicked; buttonClicked acts only while the arrow is on.
        button->setClickingTogglesState (true);
        button->setWantsKeyboardFocus (false);
        // Clicks must not take focus, so key presses keep going where they went before the click.
        button->setMouseClickGrabsKeyboardFocus (false); // keys go to the host
        button->setToggleState (false, juce::dontSendNotification);
        button->addListener (this);
        addAndMakeVisible (button);
    }

    displayedName = "Default";
    // The poll runs until the destructor stops it, which it does before unhooking the buttons.
    startTimer (10);
}

PresetComponent::~PresetComponent()
{
    stopTimer();
    previousButton->removeListener (this);
    nextButton->removeListener (this);
}

void PresetComponent::resized()
{
    const auto h = getHeight();
    // Each arrow is a square as tall as the bar, one at each end; paint centres the name in the
    // space left between them.
    previousButton->setBounds (0, 0, h, h);
    nextButton->setBounds (getWidth() - h, 0, h, h);
}

void PresetComponent::paint (juce::Graphics& g)
{
    g.fillAll (lookAndFeel->getActualBackgroundColour (*this));

    g.setColour (lookAndFeel->getActualTextColour (*this));
    // The text is 0.7 of the bar's height.
    g.setFont (QelLookAndFeelBase::getFont ((float) getHeight() * 0.7f, juce::Font::plain,
                                            QelLookAndFeelBase::QelDefaultFontName));
    // The name's box leaves out both arrow squares: a bar 200 wide and 20 tall gives a text box
    // from x 20 to 180.
    const auto a = previousButton->getWidth();
    g.drawText (displayedName, juce::Rectangle<int> (a, 0, getWidth() - 2 * a, getHeight()),
                juce::Justification::centred, false);
}

void PresetComponent::timerCallback()
{
    const auto name = processor->getProgramNameInternal();
    if (name != displayedName)
    {
        displayedName = name;
        repaint();
    }
}

void PresetComponent::buttonClicked (juce::Button* button)
{
    // The press arrives with the toggle on and the release with it off, so testing the state gives
    // one step per press.
    if (button == nextButton.get() && button->getToggleState())
        ChangePresetUtil::nextPreset (*processor, searchSubFolders, 1);
    if (button == previousButton.get() && button->getToggleState())
        ChangePresetUtil::nextPreset (*processor, searchSubFolders, -1);

    // Polls at once rather than waiting up to 10 ms for the next tick.
    timerCallback();
}

juce::PopupMenu::Options PresetComponent::menuOptions()
{
    // The menu opens anchored to the bar and at least as wide as it.
    return juce::PopupMenu::Options().withTargetComponent (this).withMinimumWidth (getWidth());
}

void PresetComponent::mouseDown (const juce::MouseEvent&)
{
    if (presetMenu == nullptr)
        return;
    // forComponent holds the bar weakly: a result that arrives after the bar is gone is dropped.
    presetMenu->getPopupMenu().showMenuAsync (
        menuOptions(), juce::ModalCallbackFunction::forComponent (optionsMenuStaticCallback, this));
}

void PresetComponent::optionsMenuStaticCallback (int result, PresetComponent* bar)
{
    // `bar` is null when the bar was deleted before the menu closed, so late results go nowhere.
    if (bar != nullptr && bar->presetMenu != nullptr)
        bar->presetMenu->optionsMenuCallback (result);
}
