#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The browser's font factory: the embedded Roboto Medium face at the given point height. Every
// font the browser builds by name comes from here, so pointing the browser at another font
// factory is a change of this one function.
namespace BrowserFonts
{
    juce::Font getFont (float size, int styleFlags = juce::Font::plain);

    // The embedded face the factory uses; shared, made once.
    juce::Typeface::Ptr getTypeface();
}
