/*
 * Paints the combo box itself rather than through the framework's label. It draws the
 * look-and-feel plate, the selected item's text in bold, a downward triangle at the right and the
 * texture overlay. The label's text colour is transparent, so only this drawing shows. keyPressed
 * declines every key, so keys travel on to the parent.
 */
#include "ui/widgets/QelComboBoxComponent.h"

#include "ui/lookandfeel/OverlayTexture.h"
#include "ui/lookandfeel/QelLookAndFeel.h"

QelComboBoxComponent::QelComboBoxComponent()
    : juce::ComboBox (juce::String())
{
    setEditableText (false);
    setColour (juce::ComboBox::textColourId, juce::Colour (0x00000000));
    setColour (juce::TextEditor::outlineColourId, juce::Colour (0x00000000));
    setWantsKeyboardFocus (false);
    overlay = loadOverlayTexture();
}

QelComboBoxComponent::~QelComboBoxComponent() = default;

void QelComboBoxComponent::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    // The triangle's box is two thirds of the height. On a height of 24, s is 16: the box sits 4
    // pixels from the right edge, with ty 4 centring it vertically.
    const auto s = (float) h / 1.5f;

    QelLookAndFeel::fillButtonBackground (g, {2.0f, 0.0f, (float) w - 4.0f, (float) h}, true);

    g.setColour (textColour);
    g.setFont (QelLookAndFeelBase::getFont (13.0f, juce::Font::bold, QelLookAndFeelBase::QelDefaultFontName));
    // With no selection the index is -1 and getItemText gives an empty string. The text area's
    // right end is pulled in by h / 1.5 for the triangle.
    g.drawFittedText (getItemText (getSelectedItemIndex()), 4, 0, w - (int) ((float) h / 1.5f), h,
                      juce::Justification::centred, 1, 1.0f);

    const auto ax = (float) (w - 4) - s;
    const auto ty = ((float) h - s) / 2.0f;
    juce::Path triangle;
    triangle.addTriangle (ax + 0.25f * s, ty + 0.25f * s, ax + 0.75f * s, ty + 0.25f * s, ax + 0.5f * s,
                          ty + 0.75f * s);
    g.fillPath (triangle);

    fillWithOverlay (g, overlay, getLocalBounds().toFloat(), 0.2f);
}

bool QelComboBoxComponent::keyPressed (const juce::KeyPress&) { return false; }
