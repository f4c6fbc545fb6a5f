/*
 * Implements the flat text button. Press and release go through MomentaryPress. For a momentary
 * button it sets the toggle state directly; otherwise it hands the event back to the framework,
 * whose click handling toggles the state. paintButton draws from the toggle state and the two
 * colours only.
 */
#include "ui/widgets/QelButton.h"

#include "ui/lookandfeel/QelLookAndFeel.h"
#include "ui/widgets/MomentaryPress.h"

QelButton::QelButton (juce::String buttonText, bool isMomentary)
    : juce::Button (juce::String())
    , momentary (isMomentary)
    , text (buttonText)
{
    // The framework gets the text here as well, but paintButton draws the copy kept in the text
    // member.
    setButtonText (buttonText);
    setClickingTogglesState (true);
    setWantsKeyboardFocus (false);
    // Nor does a click hand the focus on to another control (keys go to the host).
    setMouseClickGrabsKeyboardFocus (false);
}

QelButton::~QelButton() = default;

void QelButton::mouseDown (const juce::MouseEvent& e)
{
    if (!MomentaryPress::handle (*this, momentary, pressed, true))
        juce::Button::mouseDown (e);
}

void QelButton::mouseUp (const juce::MouseEvent& e)
{
    if (!MomentaryPress::handle (*this, momentary, pressed, false))
        juce::Button::mouseUp (e);
}

void QelButton::paintButton (juce::Graphics& g, bool, bool)
{
    const auto on = getToggleState();
    // The fill sits 0.3 of the way from the light foreground to the dark background when on, and
    // 0.8 of the way when off. So an on button is lighter.
    g.setColour (foregroundColour.interpolatedWith (backgroundColour, on ? 0.3f : 0.8f));
    g.fillRect (getLocalBounds());

    g.setColour (on ? backgroundColour : foregroundColour);
    g.setFont (QelLookAndFeelBase::getFont (fontSize, juce::Font::plain, QelLookAndFeelBase::QelDefaultFontName));
    g.drawFittedText (text, getLocalBounds(), juce::Justification::centred, 2, 0.0f);
}

void QelButton::setBackgroundColour (juce::Colour colour) { backgroundColour = colour; }
