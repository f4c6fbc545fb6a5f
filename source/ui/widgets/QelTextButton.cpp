/*
 * Draws a toggle button as a plate inset 5 pixels from its bounds. The plate is filled by the
 * look-and-feel's button background, with the overlay texture blended over it at 0.2, and carries
 * centred bold text whose colour follows the toggle state. Presses go to MomentaryPress::handle
 * first and reach juce::ToggleButton only when it declines them. hitTest limits clicks to the same
 * plate.
 */
#include "ui/widgets/QelTextButton.h"

#include "ui/lookandfeel/OverlayTexture.h"
#include "ui/lookandfeel/QelLookAndFeel.h"
#include "ui/widgets/MomentaryPress.h"

QelTextButton::QelTextButton (juce::String buttonText, bool isMomentary)
    : juce::ToggleButton (juce::String())
    , text (buttonText)
    , momentary (isMomentary)
{
    // paintButton and hitTest both take the plate from the current bounds, so a later setSize by
    // the parent changes both.
    setSize (600, 400);
    overlay = loadOverlayTexture();
    // Keys go to the host: a button that kept the focus after a click would take Return and
    // space for a click of its own.
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
}

QelTextButton::~QelTextButton() = default;

void QelTextButton::mouseDown (const juce::MouseEvent& e)
{
    if (!MomentaryPress::handle (*this, momentary, pressed, true))
        juce::ToggleButton::mouseDown (e);
}

void QelTextButton::mouseUp (const juce::MouseEvent& e)
{
    if (!MomentaryPress::handle (*this, momentary, pressed, false))
        juce::ToggleButton::mouseUp (e);
}

bool QelTextButton::hitTest (int x, int y) { return plateArea().contains (x, y); }

void QelTextButton::paintButton (juce::Graphics& g, bool, bool)
{
    const auto on = getToggleState();
    // This uses the same 5-pixel inset as plateArea(), so what is drawn and what takes clicks
    // agree. For example, a 60 x 24 button draws a 50 x 14 plate at (5, 5).
    const juce::Rectangle<float> plate (5.0f, 5.0f, (float) getWidth() - 10.0f, (float) getHeight() - 10.0f);

    QelLookAndFeel::fillButtonBackground (g, plate, on);
    fillWithOverlay (g, overlay, plate, 0.2f);

    g.setColour (juce::Colour (on ? onTextColour : offTextColour));
    g.setFont (QelLookAndFeelBase::getFont (13.0f, juce::Font::bold, QelLookAndFeelBase::QelDefaultFontName));
    g.drawText (text, 5, 5, getWidth() - 10, getHeight() - 10, juce::Justification::centred, true);
}
