#include "ui/RecolouredSvg.h"

std::unique_ptr<juce::Drawable> recolouredSvg (const char* data, int size, juce::Colour colour)
{
    const auto svg = juce::parseXML (juce::String::fromUTF8 (data, size));
    if (svg == nullptr)
        return {};
    auto drawable = juce::Drawable::createFromSVG (*svg);
    if (drawable != nullptr)
        drawable->replaceColour (juce::Colours::black, colour);
    return drawable;
}
