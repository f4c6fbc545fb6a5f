#include "ui/meters/MeterLed.h"

#include <cmath>

MeterLed::MeterLed() { setOpaque (true); }
MeterLed::~MeterLed() = default;

int MeterLed::litSegments (float level) noexcept
{
    // A NaN or infinite peak would otherwise turn into an arbitrary integer.
    if (std::isnan (level))
        return 0;
    return (int) juce::jlimit (0.0f, (float) numSegments, level * (float) numSegments);
}

juce::Colour MeterLed::segmentColour (int i, int lit) noexcept
{
    if (i >= lit)
        return juce::Colour ((juce::uint8) 50, (juce::uint8) 49, (juce::uint8) 49);
    if (i < 31)
        return juce::Colour ((juce::uint8) 32, (juce::uint8) 119, (juce::uint8) 77);
    if (i <= 36)
        return juce::Colour ((juce::uint8) 117, (juce::uint8) 112, (juce::uint8) 30);
    return juce::Colour ((juce::uint8) 117, (juce::uint8) 30, (juce::uint8) 30);
}

juce::Colour MeterLed::borderShade (juce::Colour c) noexcept
{
    auto shade = [] (juce::uint8 v) { return (juce::uint8) (int) ((float) v * 0.8333333f); };
    return juce::Colour (shade (c.getRed()), shade (c.getGreen()), shade (c.getBlue()));
}

void MeterLed::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = (float) getHeight();
    g.fillAll (juce::Colour (0xff000000));

    const auto lit = litSegments (level);
    const auto s = (float) (w / numSegments);

    for (int i = 0; i < numSegments; ++i)
    {
        const auto x = (float) i * s;
        g.setColour (juce::Colour (0xff121212));
        g.fillRect (juce::Rectangle<float> (x, 0.0f, s, h));

        const auto colour = segmentColour (i, lit);
        g.setColour (borderShade (colour));
        g.fillRect (juce::Rectangle<float> (x + 1.0f, 1.0f, s - 2.0f, h - 2.0f));

        g.setColour (colour);
        g.fillRect (juce::Rectangle<float> (x + 3.0f, 3.0f, juce::jmax (s - 6.0f, 0.0f), juce::jmax (h - 6.0f, 0.0f)));
    }
}
