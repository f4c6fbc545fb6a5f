/*
 * Builds three copies of one parsed SVG as child drawables and recolours each copy's black.
 * updateVisibility runs on every enter, exit, press, release and state change. It shows the on or
 * off copy according to the toggle state. While the mouse is over an enabled off button, it also
 * shows the hover copy on top. resized fits each copy to the bounds. paintButton fills a
 * background only when that colour has alpha.
 */
#include "ui/widgets/QelIconButtonComponent.h"

QelIconButtonComponent::QelIconButtonComponent (juce::String& svgText, juce::Colour on, juce::Colour off,
                                                bool isMomentary)
    : QelButton ({}, isMomentary)
{
    // If the SVG fails to parse, all three drawables stay null and the button shows only its
    // background.
    if (auto svg = juce::parseXML (svgText))
    {
        offDrawable = juce::Drawable::createFromSVG (*svg);
        onDrawable = juce::Drawable::createFromSVG (*svg);
        hoverDrawable = juce::Drawable::createFromSVG (*svg);
    }

    // The hover drawable lies on top.
    for (auto* drawable : {offDrawable.get(), onDrawable.get(), hoverDrawable.get()})
        if (drawable != nullptr)
            addAndMakeVisible (drawable);

    // The hover colour is the on colour moved 2/7 of the way to white: a channel of 100 becomes
    // 255 - 155 * 5 / 7 = 144 (144.29 truncated).
    const auto hover = lightened (on, 5, 7);
    if (offDrawable != nullptr)
        offDrawable->replaceColour (juce::Colours::black, off);
    if (onDrawable != nullptr)
        onDrawable->replaceColour (juce::Colours::black, on);
    if (hoverDrawable != nullptr)
        hoverDrawable->replaceColour (juce::Colours::black, hover);

    offColour = off;
    hoverColour = hover;
    onColour = on;
    setBackgroundColour (juce::Colour (0x00ffffff));
    updateVisibility();
}

QelIconButtonComponent::~QelIconButtonComponent() = default;

juce::Colour QelIconButtonComponent::lightened (juce::Colour colour, int numerator, int denominator)
{
    // The arithmetic is in double, so numerator / denominator is not integer-divided; the cast
    // truncates. With (10, 11), a channel of 0 becomes 23.
    auto channel = [=] (juce::uint8 c) { return (juce::uint8) (int) (255.0 - (255.0 - c) * numerator / denominator); };
    return juce::Colour (channel (colour.getRed()), channel (colour.getGreen()), channel (colour.getBlue()),
                         colour.getAlpha());
}

void QelIconButtonComponent::updateVisibility()
{
    // Every copy is hidden first, so one shown for the previous state does not linger.
    for (auto* drawable : {offDrawable.get(), onDrawable.get(), hoverDrawable.get()})
        if (drawable != nullptr)
            drawable->setVisible (false);

    const auto on = getToggleState();
    // Drawing order comes from child order, not from the order of these calls. The hover copy was
    // added last, so it lies over the off copy.
    if (mouseOver && isEnabled() && !on && hoverDrawable != nullptr)
        hoverDrawable->setVisible (true);

    if (auto* shown = on ? onDrawable.get() : offDrawable.get())
        shown->setVisible (true);

    repaint();
}

void QelIconButtonComponent::mouseEnter (const juce::MouseEvent&)
{
    mouseOver = true;
    updateVisibility();
}

void QelIconButtonComponent::mouseExit (const juce::MouseEvent&)
{
    mouseOver = false;
    updateVisibility();
}

void QelIconButtonComponent::mouseDown (const juce::MouseEvent& e)
{
    // The press clears the hover flag, so no hover copy shows while the button is held. It stays
    // off until the mouse leaves and enters again.
    mouseOver = false;
    updateVisibility();
    QelButton::mouseDown (e);
}

void QelIconButtonComponent::mouseUp (const juce::MouseEvent& e)
{
    updateVisibility();
    QelButton::mouseUp (e);
}

void QelIconButtonComponent::enablementChanged() {}

void QelIconButtonComponent::resized()
{
    // The fit transform is set only when both sides are positive; the bounds are set either way.
    const juce::Rectangle<float> area (0.0f, 0.0f, (float) getWidth(), (float) getHeight());
    for (auto* drawable : {offDrawable.get(), onDrawable.get(), hoverDrawable.get()})
    {
        if (drawable == nullptr)
            continue;

        drawable->setBounds (getLocalBounds());
        if (getWidth() > 0 && getHeight() > 0)
            drawable->setTransformToFit (area, juce::RectanglePlacement::centred);
    }
}

void QelIconButtonComponent::paintButton (juce::Graphics& g, bool, bool)
{
    // The constructor sets a fully transparent background, so by default nothing is filled and
    // only the drawables show.
    if (backgroundColour.getAlpha() == 0)
        return;

    auto colour = backgroundColour;
    // Hovering an enabled button moves the fill 1/11 of the way to white.
    if (mouseOver && isEnabled())
        colour = lightened (colour, 10, 11);
    g.setColour (colour);
    g.fillRect (getLocalBounds());
}

void QelIconButtonComponent::buttonStateChanged() { updateVisibility(); }

void QelIconButtonComponent::setBackgroundColour (juce::Colour colour) { backgroundColour = colour; }
