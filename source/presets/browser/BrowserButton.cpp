/*
 * Builds and paints the browser's buttons. An icon button keeps three drawables made from one SVG,
 * with black recoloured to the off colour, the on colour and a lightened on colour. A text button
 * has no icon and paints a filled box with its text. A momentary button mirrors its held state
 * into the toggle state with synchronous notification, so listeners hear once on the press and
 * once on the release.
 */
#include "presets/browser/BrowserButton.h"

#include "presets/browser/BrowserFonts.h"

namespace
{
    std::unique_ptr<juce::Drawable> makeIcon (const juce::String& svgText, juce::Colour colour)
    {
        // Text that is not valid SVG XML, or that yields no drawable, leaves the icon null, and
        // paintButton then uses the text look.
        const auto svg = juce::parseXML (svgText);
        if (svg == nullptr)
            return {};
        auto drawable = juce::Drawable::createFromSVG (*svg);
        if (drawable != nullptr)
            drawable->replaceColour (juce::Colours::black, colour);
        return drawable;
    }

    // Five sevenths of the way to white, channel by channel.
    juce::Colour lightened (juce::Colour c)
    {
        // Example: a channel of 100 becomes 255 - 155 × 5 / 7 ≈ 144; 0 becomes 72 and 255 stays
        // 255. The alpha channel is kept as it is.
        const auto up = [] (juce::uint8 v) { return (juce::uint8) (int) (255.0 - (255.0 - v) * 5.0 / 7.0); };
        return juce::Colour (up (c.getRed()), up (c.getGreen()), up (c.getBlue()), c.getAlpha());
    }
}

BrowserButton::BrowserButton (const juce::String& svgText, juce::Colour onColour, juce::Colour offColour, bool momentary)
    : juce::Button ({}),
      offIcon (makeIcon (svgText, offColour)),
      onIcon (makeIcon (svgText, onColour)),
      hoverIcon (makeIcon (svgText, lightened (onColour))),
      isMomentary (momentary)
{
    // A momentary button must not flip on each click; buttonStateChanged drives its state instead.
    setClickingTogglesState (! momentary);
}

BrowserButton::BrowserButton (const juce::String& buttonText, bool momentary) : juce::Button (buttonText), isMomentary (momentary)
{
    setButtonText (buttonText);
    setClickingTogglesState (! momentary);
}

void BrowserButton::buttonStateChanged()
{
    if (! isMomentary)
        return;

    // The state is set only when it differs from the held state, so each press and each release
    // notifies once.
    if (isDown() && ! getToggleState())
        setToggleState (true, juce::sendNotificationSync);
    else if (! isDown() && getToggleState())
        setToggleState (false, juce::sendNotificationSync);
}

void BrowserButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto bounds = getLocalBounds().toFloat();
    if (offIcon != nullptr)
    {
        // The off icon is always drawn first; the on icon, or the hover icon while hovered and not
        // held, is drawn over it.
        offIcon->drawWithin (g, bounds, juce::RectanglePlacement::centred, 1.0f);
        if (getToggleState() && onIcon != nullptr)
            onIcon->drawWithin (g, bounds, juce::RectanglePlacement::centred, 1.0f);
        else if (shouldDrawButtonAsHighlighted && ! shouldDrawButtonAsDown && hoverIcon != nullptr)
            hoverIcon->drawWithin (g, bounds, juce::RectanglePlacement::centred, 1.0f);
        return;
    }

    // The text look: a light box with dark text while down, and a dark box with light text
    // otherwise.
    g.setColour (shouldDrawButtonAsDown ? juce::Colour (0xffaaaaaa) : juce::Colour (0xff2a2a2a));
    g.fillRect (bounds.reduced (1.0f));
    g.setColour (shouldDrawButtonAsDown ? juce::Colour (0xff121212) : juce::Colour (0xffaaaaaa));
    g.setFont (BrowserFonts::getFont (fontSize));
    g.drawText (getButtonText(), getLocalBounds(), juce::Justification::centred, true);
}
