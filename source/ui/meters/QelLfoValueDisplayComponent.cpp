/*
 * Fills a dark background, then draws each LFO value as a band from the vertical middle to the
 * value's height. The two translucent bands overlap where both values point the same way.
 */
#include "ui/meters/QelLfoValueDisplayComponent.h"

QelLfoValueDisplayComponent::QelLfoValueDisplayComponent() = default;
QelLfoValueDisplayComponent::~QelLfoValueDisplayComponent() = default;

void QelLfoValueDisplayComponent::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    g.fillAll (juce::Colour (0xff232323));

    g.setColour (juce::Colour (0x88883535));
    for (const auto v : {leftValue, rightValue})
    {
        // Maps -1..1 to 0..1 of the height: v = 0.5 gives a = 0.75, a band from h/2 to 0.75h; v =
        // -1 gives a band from 0 to h/2.
        const auto a = (v + 1.0f) * 0.5f;
        const auto top = juce::jmin (a, 0.5f) * h;
        const auto bottom = juce::jmax (a, 0.5f) * h;
        g.fillRect (juce::Rectangle<float> (0.0f, top, w, bottom - top));
    }
}
