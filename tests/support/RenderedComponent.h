#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Paints a component (and its children) at a size and scale into an ARGB image, the way the
// editor would draw it on screen; needs a message manager but no display. Pixels are read in the
// component's own coordinates times the scale.
struct RenderedComponent
{
    static juce::Image render (juce::Component& component, int width, int height, float scale = 1.0f,
                               juce::Colour background = juce::Colours::transparentBlack)
    {
        component.setBounds (0, 0, width, height);
        juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) width * scale),
                           juce::roundToInt ((float) height * scale), true);
        juce::Graphics g (image);
        g.fillAll (background);
        g.addTransform (juce::AffineTransform::scale (scale));
        component.paintEntireComponent (g, false);
        return image;
    }

    // Paints at the component's current size.
    static juce::Image render (juce::Component& component, float scale = 1.0f,
                               juce::Colour background = juce::Colours::transparentBlack)
    {
        return render (component, component.getWidth(), component.getHeight(), scale, background);
    }
};

// Small pixel helpers for rendered images.
namespace Pixels
{
    inline juce::uint32 argb (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y).getARGB(); }

    // Rows [y0, y1) where any pixel in column x satisfies the predicate.
    template <typename Predicate> inline juce::Range<int> rowsWhere (const juce::Image& image, int x, Predicate&& p)
    {
        int first = -1, last = -1;
        for (int y = 0; y < image.getHeight(); ++y)
            if (p (image.getPixelAt (x, y)))
            {
                if (first < 0)
                    first = y;
                last = y;
            }
        return first < 0 ? juce::Range<int>() : juce::Range<int> (first, last + 1);
    }
} // namespace Pixels
