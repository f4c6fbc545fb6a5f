/*
 * Sets the preset browser's colours and draws its table header columns, popup menus and fonts.
 * Empty overrides stop it from drawing button backgrounds and text editor outlines. Every font
 * comes from QelLookAndFeelBase::getFont with the default font name, and textFont is the zoomed
 * size that the browser's other parts share. The flat text button defined below pairs a click with
 * a 200 ms timer: clicked switches it on without a notification, and timerCallback switches it off
 * and repaints.
 */
#include "presets/browser/QelBrowserLookAndFeel.h"


QelBrowserLookAndFeel::QelBrowserLookAndFeel()
{
    // Each pair is a colour ID and an ARGB value; the loop below registers them on this
    // look-and-feel, so components using it find these colours unless they set their own.
    const std::pair<int, juce::uint32> browserColours[] {
        { juce::TableHeaderComponent::highlightColourId, 0xff242424 },
        { juce::TableHeaderComponent::textColourId, 0xffcccccc },
        { juce::TableHeaderComponent::outlineColourId, 0x00aaaaaa },
        { juce::TableHeaderComponent::backgroundColourId, 0xff181818 },
        { juce::ListBox::outlineColourId, 0x00aaaaaa },
        { juce::ListBox::backgroundColourId, 0x00ff1212 },
        { juce::ListBox::textColourId, 0xffcccccc },
        { juce::PopupMenu::highlightedBackgroundColourId, 0xff465e6d },
        { juce::PopupMenu::textColourId, 0xffcccccc },
        { juce::PopupMenu::backgroundColourId, 0xff181818 },
        { juce::ScrollBar::backgroundColourId, 0xff434343 },
        { juce::ScrollBar::thumbColourId, 0xff242424 },
        { juce::ScrollBar::trackColourId, 0xff121212 },
        { juce::Label::textColourId, 0xffcccccc },
        { juce::TextEditor::backgroundColourId, 0x00000000 },
        { juce::TextEditor::textColourId, 0xffcccccc },
        { juce::TextEditor::highlightColourId, 0xff303030 },
        { juce::TextEditor::highlightedTextColourId, 0xffcccccc },
        { juce::TextEditor::focusedOutlineColourId, 0x22aaaaaa },
    };
    for (const auto& [id, argb] : browserColours)
        setColour (id, juce::Colour (argb));
}

QelBrowserLookAndFeel::~QelBrowserLookAndFeel() = default;

// Empty, so buttons whose painting goes through drawButtonBackground get no background from this
// look-and-feel.
void QelBrowserLookAndFeel::drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour&, bool, bool) {}

// Empty: no outline is drawn around text editors.
void QelBrowserLookAndFeel::drawTextEditorOutline (juce::Graphics&, int, int, juce::TextEditor&) {}

void QelBrowserLookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int, int)
{
    // Black is used only when no popup-menu background colour is set; the constructor sets one, so
    // black appears only if that colour is removed later.
    g.fillAll (isColourSpecified (juce::PopupMenu::backgroundColourId) ? findColour (juce::PopupMenu::backgroundColourId)
                                                                       : juce::Colours::black);
}

juce::Font QelBrowserLookAndFeel::getPopupMenuFont()
{
    // Fixed at 15 points and not scaled with the browser's zoom.
    return getFont (15.0f, juce::Font::bold, QelDefaultFontName);
}

juce::Font QelBrowserLookAndFeel::textFont (float zoom)
{
    // At zoom 1.5, for example, the height is 28.5 points.
    return getFont (19.0f * zoom, juce::Font::plain, QelDefaultFontName);
}

juce::Colour QelBrowserLookAndFeel::getActualTextColour (juce::Component&) { return juce::Colour (0xffaaaaaa); }

juce::Colour QelBrowserLookAndFeel::getActualBackgroundColour (juce::Component&) { return juce::Colour (0xff424141); }

void QelBrowserLookAndFeel::drawTableHeaderColumn (juce::Graphics& g, juce::TableHeaderComponent& header,
                                                   const juce::String& columnName, int, int width, int height, bool,
                                                   bool, int columnFlags)
{
    g.fillAll (header.findColour (juce::TableHeaderComponent::backgroundColourId));

    // The text area keeps 20 pixels clear on each side, and jmax keeps its width from going
    // negative. For example, a width of 100 gives an area 60 wide starting at x 20.
    juce::Rectangle<int> area (20, 0, juce::jmax (0, width - 40), height);
    g.setColour (header.findColour (juce::TableHeaderComponent::textColourId));

    const auto forwards = (columnFlags & juce::TableHeaderComponent::sortedForwards) != 0;
    const auto backwards = (columnFlags & juce::TableHeaderComponent::sortedBackwards) != 0;
    if (forwards || backwards)
    {
        // The arrow strip is taken from the right of the text area. It is half the header height
        // wide, never wider than the area, and shrunk by 2 pixels on each side. Height 30 with
        // area width 60 gives 15 by 30, then 11 by 26.
        auto strip = area.removeFromRight (juce::jmin (height / 2, area.getWidth())).reduced (2);
        // reduced can leave a negative size when the strip is under 4 pixels; clamping to zero
        // lets the emptiness test below skip drawing.
        strip.setSize (juce::jmax (0, strip.getWidth()), juce::jmax (0, strip.getHeight()));
        juce::Path triangle;
        // A unit triangle that points up (negative y) for a forward sort and down for a backward
        // one; the transform scales it into the strip and keeps its proportions.
        triangle.addTriangle (0.0f, 0.0f, 0.5f, forwards ? -0.8f : 0.8f, 1.0f, 0.0f);
        if (! strip.isEmpty())
            g.fillPath (triangle, triangle.getTransformToScaleToFit (strip.toFloat(), true));
    }

    // The header text height follows the header: 46 percent of it, so 13.8 points at height 30.
    g.setFont (QelLookAndFeelBase::getFont ((float) height * 0.46f, juce::Font::plain, QelLookAndFeelBase::QelDefaultFontName));
    g.drawFittedText (columnName, area, juce::Justification::centredLeft, 1);
}

//==============================================================================
QelFileBrowserTextButtonComponent::QelFileBrowserTextButtonComponent() : juce::Button ("no name") {}

void QelFileBrowserTextButtonComponent::clicked()
{
    // With flashOnClick, the button is forced on without a notification and stays on until the 200
    // ms timer switches it off.
    if (flashOnClick)
    {
        setToggleState (true, juce::dontSendNotification);
        startTimer (200);
    }
}

void QelFileBrowserTextButtonComponent::timerCallback()
{
    // Stopping first makes each flash fire only once; a second click during a flash restarts the
    // 200 ms.
    stopTimer();
    setToggleState (false, juce::dontSendNotification);
    repaint();
}

void QelFileBrowserTextButtonComponent::paintButton (juce::Graphics& g, bool, bool shouldDrawButtonAsDown)
{
    const juce::Colour light (0xffaaaaaa);
    const juce::Colour dark (0xff121212);
    // When pressed, the fill is the light colour; otherwise it is the light colour moved 80
    // percent of the way to dark.
    g.setColour (shouldDrawButtonAsDown ? light : light.interpolatedWith (dark, 0.8f));
    // Starting at 1,1 leaves a one-pixel gap at the top and left between buttons placed side by
    // side.
    g.fillRect (1, 1, getWidth() - 1, getHeight() - 1);

    auto textColour = shouldDrawButtonAsDown ? dark : light;
    if (! isEnabled())
        textColour = juce::Colour (0xff777777);
    g.setColour (textColour);
    // The same size as QelBrowserLookAndFeel::textFont at this button's scale, which the browser
    // updates in setScaling.
    g.setFont (QelLookAndFeelBase::getFont (19.0f * scale, juce::Font::plain, QelLookAndFeelBase::QelDefaultFontName));
    // Four pixels of padding on each side; the final true lets drawText end text that is too wide
    // with an ellipsis.
    g.drawText (text, juce::Rectangle<int> (4, 0, getWidth() - 8, getHeight()), juce::Justification::centred, true);
}
