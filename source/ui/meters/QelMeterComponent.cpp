/*
 * Paints the gain-reduction bar: a dark fill, plus a red rectangle from the left once the level
 * reaches the minimum.
 */
#include "ui/meters/QelMeterComponent.h"

QelMeterComponent::QelMeterComponent() { setOpaque (true); }
QelMeterComponent::~QelMeterComponent() = default;

void QelMeterComponent::mouseExit (const juce::MouseEvent&) { setMouseCursor (juce::MouseCursor::NormalCursor); }

void QelMeterComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff353535));

    if (level >= minimumLevel)
    {
        g.setColour (juce::Colour (0xff762626));
        // Level 0.5 on a 200-pixel bar fills 100 pixels; the int cast truncates.
        g.fillRect (0, 0, (int) (level * (float) getWidth()), getHeight());
    }
}
