/*
 * Paints the LCD label in layers: a button-style plate, a rounded LCD face in the theme's LCD
 * background colour, the text in the embedded typeface, faint scan lines every 4 pixels and an
 * inner shadow over the face. The constructor builds the typeface once, and each getLcdFont call
 * reuses it.
 */
#include "ui/meters/QelDigitalLabel.h"

#include "ui/StackShadow.h"
#include "ui/lookandfeel/QelLookAndFeel.h"

#include <QelDigitalLabelFont.h>

juce::Typeface::Ptr QelDigitalLabel::createLcdTypeface()
{
    return juce::Typeface::createSystemTypefaceFor (resource_QelDigitalLabel_ehsmb_ttf,
                                                    (size_t) resource_QelDigitalLabel_ehsmb_ttfSize);
}

QelDigitalLabel::QelDigitalLabel()
    : typeface (createLcdTypeface())
{
}

QelDigitalLabel::~QelDigitalLabel() = default;

void QelDigitalLabel::resized() {}

juce::Font QelDigitalLabel::getLcdFont() const
{
    juce::Font font (typeface);
    font.setHeight (14.0f); // keeps the typeface (setStyleFlags would drop it)
    return font;
}

void QelDigitalLabel::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();

    QelLookAndFeel::fillButtonBackground (g, getLocalBounds().toFloat(), true);

    g.setColour (findColour (QelColourId::lcdBackground));
    g.fillRoundedRectangle (3.0f, 3.0f, (float) w - 6.0f, (float) h - 6.0f, 2.0f);

    const auto lcdText = findColour (QelColourId::lcdText);
    g.setColour (lcdText);
    g.setFont (getLcdFont());
    // Only one line is drawn, fitted into the face's inset box. substring keeps a text of four
    // characters whole and cuts one of eight to its first six.
    g.drawFittedText (text.substring (0, maximumCharacters), 4, 3, w - 8, h - 4, juce::Justification::centred, 1, 0.0f);

    g.setColour (lcdText.withAlpha ((juce::uint8) 0x0f));
    // Lines fall at y = 0, 4, 8 and so on while below the height, at an alpha of 15 out of 255.
    for (int y = 0; y < h; y += 4)
        g.drawLine (5.0f, (float) y, (float) w - 5.0f, (float) y, 1.5f);

    juce::Path inner;
    // jmax keeps the rectangle's width non-negative when the label is narrower than 4 pixels.
    inner.addRectangle (2.0f, 0.0f, (float) juce::jmax (w - 4, 0), (float) juce::jmax (h, 0));
    StackShadow (juce::Colour (0x55000000), {0, 0}, 10, 2).drawInnerShadowForPath (g, inner);
}
