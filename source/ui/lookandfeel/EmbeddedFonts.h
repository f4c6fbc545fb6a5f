#pragma once

#include <juce_graphics/juce_graphics.h>

// Font height per point of a TrueType face: (ascender - descender) / unitsPerEm from its 'hhea'
// and 'head' tables. A font size given in points is an em size; the framework's font height is
// ascent + descent, so height = points * this factor (1.171875 for the Roboto faces). 1 when the
// data holds no readable tables.
float readHeightPerPoint (const void* fontData, size_t numBytes);

// One embedded face, parsed once, with its point-to-height factor.
struct EmbeddedFace
{
    EmbeddedFace (const void* fontData, size_t numBytes);

    // A font of this face whose em size is `points`. Keeps the typeface: the font never goes
    // back through a lookup by name. (The framework's own point-height call scales by the ascent
    // alone, which draws Roboto 7.8 % too large.)
    juce::Font fontOfPointSize (float points) const;

    juce::Typeface::Ptr typeface;
    float heightPerPoint = 1.0f;
};

// The two Roboto faces every font of the editor is drawn with: Black for "Arial Black", Medium for
// every other name. Shared through juce::SharedResourcePointer, so the faces are parsed once while
// any look-and-feel is alive. Message thread only.
struct EmbeddedFonts
{
    EmbeddedFonts();

    // Black for exactly "Arial Black" (case-sensitive), Medium for any other name.
    const EmbeddedFace& faceForName (const juce::String& typefaceName) const;

    EmbeddedFace robotoBlack;
    EmbeddedFace robotoMedium;
};
