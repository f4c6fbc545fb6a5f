#pragma once

#include "presets/browser/PresetInfoComponent.h"
#include "ui/lookandfeel/QelLookAndFeel.h"

// What a QelDialogComponent draws of its message, blanks left out: laid out as its paint does
// it (at most four lines, the rest cut off).
inline juce::String drawnText (const QelDialogComponent& dialog)
{
    const auto area = dialog.dialogBounds.reduced (40).toFloat();
    juce::GlyphArrangement glyphs;
    glyphs.addFittedText (QelLookAndFeelBase::getFont (dialog.fontHeight, juce::Font::plain, QelLookAndFeelBase::QelDefaultFontName),
                          dialog.message, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                          juce::Justification::centredTop, 4);
    juce::String text;
    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
        if (! glyphs.getGlyph (i).isWhitespace())
            text += juce::String::charToString (glyphs.getGlyph (i).getCharacter());
    return text;
}
