#include "ui/lookandfeel/OverlayTexture.h"

#include <BinaryData.h>

juce::Image loadOverlayTexture()
{
    return juce::ImageFileFormat::loadFrom (BinaryData::background_overlay_01_png,
                                            (size_t) BinaryData::background_overlay_01_pngSize);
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
