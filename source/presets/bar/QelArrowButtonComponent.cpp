/*
 * Paints the arrow triangle and passes mouse presses and releases to MomentaryPress. Each event
 * falls back to juce::Button's own handling only when MomentaryPress does not take it. The toggle
 * state alone decides the drawn colour.
 */
#include "presets/bar/QelArrowButtonComponent.h"

#include "ui/widgets/MomentaryPress.h"

QelArrowButtonComponent::QelArrowButtonComponent (IQelLookAndFeel& lookAndFeelToUse, bool pointsLeftToUse,
                                                  bool momentaryToUse)
    : juce::Button ("no name")
    , momentary (momentaryToUse)
    , pointsLeft (pointsLeftToUse)
    , lookAndFeel (&lookAndFeelToUse)
{
}

QelArrowButtonComponent::~QelArrowButtonComponent() = default;

void QelArrowButtonComponent::mouseDown (const juce::MouseEvent& e)
{
    // The same `pressed` flag is passed on the press and on the release, so both calls see one
    // shared held state.
    if (!MomentaryPress::handle (*this, momentary, pressed, true))
        juce::Button::mouseDown (e);
}

void QelArrowButtonComponent::mouseUp (const juce::MouseEvent& e)
{
    if (!MomentaryPress::handle (*this, momentary, pressed, false))
        juce::Button::mouseUp (e);
}

juce::Path QelArrowButtonComponent::triangle (float width, float height, bool left)
{
    // There is a 5-unit inset on each side, and the tip sits at mid-height on the pointing edge.
    // Example: a 26 by 26 left arrow has corners (5,13), (21,5) and (21,21).
    juce::Path path;
    if (left)
        path.addTriangle (5.0f, height / 2.0f, width - 5.0f, 5.0f, width - 5.0f, height - 5.0f);
    else
        path.addTriangle (width - 5.0f, height / 2.0f, 5.0f, 5.0f, 5.0f, height - 5.0f);
    return path;
}

void QelArrowButtonComponent::paintButton (juce::Graphics& g, bool, bool)
{
    auto colour = lookAndFeel->getActualTextColour (*this);
    // While the button is on (held), the text colour is shifted 0.3 toward its contrast, so the
    // press shows.
    if (getToggleState())
        colour = colour.contrasting (0.3f);
    g.setColour (colour);
    g.fillPath (triangle ((float) getWidth(), (float) getHeight(), pointsLeft));
}
