#pragma once

#include <juce_graphics/juce_graphics.h>

// The texture laid over knobs, text buttons, combo boxes and the output meter at low opacity.

// Decodes the embedded texture; a null image when it cannot be decoded. Each widget decodes it
// once, in its constructor.
juce::Image loadOverlayTexture();

// Fills the area with the texture tiled from (0, 0) at the given opacity. An invalid image draws
// nothing (the framework would fill black at that opacity instead).
void fillWithOverlay (juce::Graphics& g, const juce::Image& overlay, const juce::Path& area, float opacity);
void fillWithOverlay (juce::Graphics& g, const juce::Image& overlay, juce::Rectangle<float> area, float opacity);
