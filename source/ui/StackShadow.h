#pragma once

#include <juce_graphics/juce_graphics.h>

#include <cstdint>

// Multiplier and shift of the Stack Blur algorithm, indexed by the radius: (sum * mul) >> shr
// divides a stack sum by (radius + 1)^2 without a division.
extern const std::uint16_t stackblur_mul[255];
extern const std::uint8_t stackblur_shr[255];

// Blurs a single-channel image in place with Stack Blur (a triangle kernel of 2r + 1 pixels,
// edges extended by repeating the end pixels): a horizontal pass over every row, then a vertical
// pass over every column. The radius is limited to 2..254. Allocates nothing.
void applyStackBlur (juce::Image& image, unsigned int radius);

// Soft shadows for widgets and panels, built as a local just before painting. Each operation
// renders the shape into a single-channel mask that covers only the shape plus the blur margin
// (clipped to what is visible), blurs it and fills the colour through it into the destination.
class StackShadow final
{
public:
    StackShadow() = default;
    StackShadow (juce::Colour shadowColour, juce::Point<int> shadowOffset, unsigned int blurRadius, int shadowSpread)
        : colour (shadowColour)
        , offset (shadowOffset)
        , radius (blurRadius)
        , spread (shadowSpread)
    {
    }

    // The blurred, offset shape of the path's interior, grown by the spread.
    virtual void drawOuterShadowForPath (juce::Graphics& g, const juce::Path& path) const;

    // Inside the path only: the blurred outline of the path shrunk by the spread.
    virtual void drawInnerShadowForPath (juce::Graphics& g, const juce::Path& path) const;

    // The blurred, offset stroke of the path (round joints and ends); the spread is not used.
    virtual void drawForPath (juce::Graphics& g, const juce::Path& path, float thickness) const;

    // Replaces a valid image by its single-channel conversion blurred with the radius.
    virtual void drawForImage (juce::Image& image) const;

    juce::Colour colour; // alpha included
    juce::Point<int> offset;
    unsigned int radius = 0; // blur radius in pixels
    int spread = 0;          // pixels the outer shape grows by / the inner shape shrinks by
};
