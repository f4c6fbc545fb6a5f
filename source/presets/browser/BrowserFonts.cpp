/*
 * Turns the embedded Roboto Medium data into a typeface once, kept in a function-local static, and
 * builds each requested font from it with the given style and point height.
 */
#include "presets/browser/BrowserFonts.h"

#include <BinaryData.h>

namespace BrowserFonts
{
juce::Typeface::Ptr getTypeface()
{
    static const juce::Typeface::Ptr face =
        juce::Typeface::createSystemTypefaceFor (BinaryData::RobotoMedium_ttf, (size_t) BinaryData::RobotoMedium_ttfSize);
    return face;
}

juce::Font getFont (float size, int styleFlags)
{
    juce::Font font (getTypeface());
    font.setStyleFlags (styleFlags);
    return font.withPointHeight (size);
}
}
