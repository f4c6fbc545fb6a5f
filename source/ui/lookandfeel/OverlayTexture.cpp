#include "ui/lookandfeel/OverlayTexture.h"

#include <BinaryData.h>

// Decoded once and shared: the editor's panel holds some forty widgets that each want it, and
// decoding it for every one made opening the editor slow. Widgets only draw with it.
juce::Image loadOverlayTexture()
{
    return juce::ImageCache::getFromMemory (BinaryData::background_overlay_01_png,
                                            BinaryData::background_overlay_01_pngSize);
}

void fillWithOverlay (juce::Graphics& g, const juce::Image& overlay, const juce::Path& area, float opacity)
{
    if (!overlay.isValid())
        return;

    juce::Graphics::ScopedSaveState state (g);
    g.setTiledImageFill (overlay, 0, 0, opacity);
    g.fillPath (area);
}

void fillWithOverlay (juce::Graphics& g, const juce::Image& overlay, juce::Rectangle<float> area, float opacity)
{
    if (!overlay.isValid())
        return;

    juce::Graphics::ScopedSaveState state (g);
    g.setTiledImageFill (overlay, 0, 0, opacity);
    g.fillRect (area);
}
