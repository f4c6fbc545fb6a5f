#pragma once

#include <juce_core/juce_core.h>

// The preset browser's zoom: every size inside the browser is a design size times this factor.
namespace BrowserScale
{
    constexpr float minimum = 0.41f;
    constexpr float maximum = 1.5f;
    constexpr float standard = 0.75f;
    constexpr float zoomInFactor = 1.05f;
    constexpr float zoomOutFactor = 0.95f;

    // Anything not above the minimum (a value that is no number included) becomes the minimum.
    inline float limit (float zoom)
    {
        const auto z = zoom > minimum ? zoom : minimum;
        return z > maximum ? maximum : z;
    }

    // The stored setting: text that is no number reads as 0 (so the minimum); 10 or more, or no
    // setting at all, gives the standard zoom.
    inline float fromSetting (const juce::String& stored)
    {
        const auto value = stored.getFloatValue();
        return value < 10.0f ? limit (value) : standard;
    }
}
