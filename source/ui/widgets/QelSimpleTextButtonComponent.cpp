/*
 * Draws a flat text button and decides where each press goes. For a momentary button,
 * MomentaryPress::handle tracks the held state in `pressed`. Any press it declines reaches
 * juce::Button, whose handling toggles the state. paintButton shows `pressed` for momentary
 * buttons and the toggle state otherwise, and swaps the look-and-feel's text and background
 * colours when on.
 */
#include "ui/widgets/QelSimpleTextButtonComponent.h"

#include "ui/lookandfeel/QelLookAndFeel.h"
#include "ui/widgets/MomentaryPress.h"

QelSimpleTextButtonComponent::QelSimpleTextButtonComponent (IQelLookAndFeel& colourSource, juce::String buttonText,
                                                            bool isMomentary)
    : juce::Button ("no name")
    , momentary (isMomentary)
    , text (buttonText)
    , colours (colourSource)
{
    // Only presses that MomentaryPress::handle declines reach juce::Button, so only those can flip
    // this toggle state.
    setClickingTogglesState (true);
    setWantsKeyboardFocus (false);
    // Nor does a click hand the focus on to another control (keys go to the host).
    setMouseClickGrabsKeyboardFocus (false);
}

QelSimpleTextButtonComponent::~QelSimpleTextButtonComponent() = default;

void QelSimpleTextButtonComponent::mouseDown (const juce::MouseEvent& e)
{
    // When handle answers true, juce::Button's handler is skipped, and that press neither toggles
    // nor clicks.
    if (!MomentaryPress::handle (*this, momentary, pressed, true))
        juce::Button::mouseDown (e);
}

void QelSimpleTextButtonComponent::mouseUp (const juce::MouseEvent& e)
{
    if (!MomentaryPress::handle (*this, momentary, pressed, false))
        juce::Button::mouseUp (e);
}

void QelSimpleTextButtonComponent::paintButton (juce::Graphics& g, bool, bool)
{
    // A momentary button's look follows `pressed`, because its presses may never reach the toggle
    // state.
    const auto on = momentary ? pressed : getToggleState();
    const auto textColour = colours.getActualTextColour (*this);
    const auto backColour = colours.getActualBackgroundColour (*this);

    g.setColour (on ? textColour : backColour);
    g.fillRect (getLocalBounds());

    g.setColour (on ? backColour : textColour);
    g.setFont (QelLookAndFeelBase::getFont (13.0f, juce::Font::plain, QelLookAndFeelBase::QelDefaultFontName));
    g.drawText (text, getLocalBounds(), juce::Justification::centred, true);
}
