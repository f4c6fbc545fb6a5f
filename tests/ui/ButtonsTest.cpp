#include "support/RenderedComponent.h"
#include "ui/lookandfeel/QelLookAndFeel.h"
#include "ui/widgets/QelButton.h"
#include "ui/widgets/QelComboBoxComponent.h"
#include "ui/widgets/QelIconButtonComponent.h"
#include "ui/widgets/QelSimpleTextButtonComponent.h"
#include "ui/widgets/QelTextButton.h"

#include <BinaryData.h>

#include <gtest/gtest.h>

#include <vector>

namespace
{
    juce::MouseEvent mouseEventOn (juce::Component& component)
    {
        const juce::Point<float> centre = component.getLocalBounds().getCentre().toFloat();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), centre, juce::ModifierKeys(),
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                                 juce::MouseInputSource::defaultTiltY, &component, &component,
                                 juce::Time::getCurrentTime(), centre, juce::Time::getCurrentTime(), 1, false);
    }

    // Records the toggle state at every click the button reports.
    struct ClickRecorder : juce::Button::Listener
    {
        void buttonClicked (juce::Button* b) override { clicks.push_back (b->getToggleState()); }
        void buttonStateChanged (juce::Button*) override { ++stateChanges; }
        std::vector<bool> clicks;
        int stateChanges = 0;
    };

    juce::String svgText (const char* data, int size) { return juce::String::fromUTF8 (data, size); }

    int pixelsNear (const juce::Image& image, juce::Colour colour, int tolerance = 6)
    {
        int count = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto p = image.getPixelAt (x, y);
                count += std::abs (p.getRed() - colour.getRed()) <= tolerance &&
                                 std::abs (p.getGreen() - colour.getGreen()) <= tolerance &&
                                 std::abs (p.getBlue() - colour.getBlue()) <= tolerance && p.getAlpha() == 255
                             ? 1
                             : 0;
            }
        return count;
    }
} // namespace

TEST (MomentaryButtons, OnePressGivesTwoClicksFirstOnThenOff)
{
    QelLookAndFeel laf;
    juce::String icon = svgText (BinaryData::save24px_svg, BinaryData::save24px_svgSize);
    QelButton button ("TAP", true);
    QelTextButton textButton ("PANIC", true);
    QelSimpleTextButtonComponent simple (laf, "CLEAR", true);
    QelIconButtonComponent iconButton (icon, juce::Colours::green, juce::Colours::grey, true);

    for (juce::Button* b : std::initializer_list<juce::Button*>{&button, &textButton, &simple, &iconButton})
    {
        SCOPED_TRACE (b->getName() + "/" + b->getButtonText());
        b->setBounds (0, 0, 60, 30);
        ClickRecorder recorder;
        b->addListener (&recorder);

        // Through juce::Component, as the framework delivers mouse events.
        juce::Component& component = *b;
        component.mouseDown (mouseEventOn (*b));
        EXPECT_TRUE (b->getToggleState());
        component.mouseUp (mouseEventOn (*b));
        EXPECT_FALSE (b->getToggleState());

        EXPECT_EQ (recorder.clicks, (std::vector<bool>{true, false}));
        EXPECT_GE (recorder.stateChanges, 2);
        b->removeListener (&recorder);
    }
}

TEST (QelButton, FillAndTextColourFollowTheToggleState)
{
    QelButton button ("SYNC", false);
    EXPECT_TRUE (button.getClickingTogglesState());
    EXPECT_FALSE (button.getWantsKeyboardFocus());

    // Foreground 0xa0a0a0 towards background 0x1c1c1e: by 0.3 when on, by 0.8 when off.
    struct Case
    {
        bool on;
        int fillRed;
        juce::Colour textColour;
    };
    for (const auto& c : {Case{true, 120, juce::Colour (0xff1c1c1e)}, Case{false, 54, juce::Colour (0xffa0a0a0)}})
    {
        button.setToggleState (c.on, juce::dontSendNotification);
        const auto image = RenderedComponent::render (button, 80, 40);
        EXPECT_NEAR (image.getPixelAt (2, 2).getRed(), c.fillRed, 1) << c.on;
        EXPECT_GT (pixelsNear (image, c.textColour, 3), 5) << c.on;
    }
}

TEST (QelTextButton, TextIsGreenWhenOnAndDimWhiteWhenOff)
{
    QelTextButton button ("PING", false);
    const juce::Colour green (0xff2b9e66), dimWhite (0x99ffffff);

    button.setToggleState (true, juce::dontSendNotification);
    const auto on = RenderedComponent::render (button, 90, 36);
    button.setToggleState (false, juce::dontSendNotification);
    const auto off = RenderedComponent::render (button, 90, 36);

    // The text is drawn last: the inside of its strokes has exactly the text colour (off, white
    // at 0x99 over the plate beside it).
    EXPECT_GT (pixelsNear (on, green, 1), 5);
    EXPECT_EQ (pixelsNear (off, green, 40), 0);
    const auto plate = off.getPixelAt (9, 18);
    EXPECT_LT (plate.getBrightness(), 0.3f);
    EXPECT_GT (pixelsNear (off, plate.overlaidWith (dimWhite), 3), 5);
    EXPECT_EQ (pixelsNear (off, plate.overlaidWith (dimWhite.withAlpha ((juce::uint8) 0xcc)), 8), 0);

    // The margin of 5 around the plate stays empty but for the plate's soft shadow.
    EXPECT_LT (on.getPixelAt (1, 18).getAlpha(), 0x55);
}

TEST (QelIconButtonComponent, HoverColourIsTheOnColourLightenedByFiveSevenths)
{
    EXPECT_EQ (QelIconButtonComponent::lightened (juce::Colour (0xff2b9e66), 5, 7).getARGB(), 0xff67b991U);
    EXPECT_EQ (QelIconButtonComponent::lightened (juce::Colour (0x80000000), 10, 11).getARGB(), 0x80171717U);

    juce::String icon = svgText (BinaryData::save24px_svg, BinaryData::save24px_svgSize);
    QelIconButtonComponent button (icon, juce::Colour (0xff2b9e66), juce::Colour (0xff606060), false);
    EXPECT_EQ (button.hoverColour.getARGB(), 0xff67b991U);
}

TEST (QelIconButtonComponent, ShowsTheDrawableOfItsStateHoverAndEnablement)
{
    juce::String icon = svgText (BinaryData::save24px_svg, BinaryData::save24px_svgSize);
    const juce::Colour onColour (0xff2b9e66), offColour (0xff808080);
    QelIconButtonComponent button (icon, onColour, offColour, false);
    button.setBounds (0, 0, 48, 32);
    const auto hoverColour = button.hoverColour;

    struct Case
    {
        bool on, hovered, enabled;
        bool offShown, hoverShown, onShown;
        juce::Colour rendered;
    };
    const Case cases[] = {
        {false, false, true, true, false, false, offColour}, {false, true, true, true, true, false, hoverColour},
        {true, true, true, false, false, true, onColour},    {true, false, true, false, false, true, onColour},
        {false, true, false, true, false, false, offColour},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ((int) c.on) + juce::String ((int) c.hovered) + juce::String ((int) c.enabled));
        button.setEnabled (c.enabled);
        button.setToggleState (c.on, juce::dontSendNotification);
        if (c.hovered)
            button.mouseEnter (mouseEventOn (button));
        else
            button.mouseExit (mouseEventOn (button));

        EXPECT_EQ (button.offDrawable->isVisible(), c.offShown);
        EXPECT_EQ (button.hoverDrawable->isVisible(), c.hoverShown);
        EXPECT_EQ (button.onDrawable->isVisible(), c.onShown);

        const auto image = RenderedComponent::render (button, 48, 32);
        EXPECT_GT (pixelsNear (image, c.rendered, 2), 20);
    }
}

TEST (QelIconButtonComponent, KeepsTheIconsProportionsAndCentresIt)
{
    juce::String icon = svgText (BinaryData::save24px_svg, BinaryData::save24px_svgSize);
    QelIconButtonComponent button (icon, juce::Colours::white, juce::Colours::white, false);
    const auto image = RenderedComponent::render (button, 96, 32);

    // The 24 x 24 view box scales to 32 x 32, centred: nothing is drawn left of x 32 or right of 64.
    int left = 96, right = -1;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 96; ++x)
            if (image.getPixelAt (x, y).getAlpha() > 0)
            {
                left = juce::jmin (left, x);
                right = juce::jmax (right, x);
            }
    EXPECT_GE (left, 32);
    EXPECT_LE (right, 63);
    EXPECT_GT (right - left, 16);
}

TEST (QelSimpleTextButtonComponent, SwapsTheLookAndFeelsTextAndBackgroundColoursWhenOn)
{
    QelLookAndFeel laf;
    QelSimpleTextButtonComponent toggle (laf, "OK", false), momentary (laf, "OK", true);
    EXPECT_EQ (toggle.getName(), "no name");

    toggle.setToggleState (false, juce::dontSendNotification);
    EXPECT_EQ (RenderedComponent::render (toggle, 60, 24).getPixelAt (1, 1).getARGB(), 0xff424141U);
    toggle.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (RenderedComponent::render (toggle, 60, 24).getPixelAt (1, 1).getARGB(), 0xffbbbbbbU);

    // A momentary one follows the press, not a toggle state set by someone else.
    momentary.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (RenderedComponent::render (momentary, 60, 24).getPixelAt (1, 1).getARGB(), 0xff424141U);
    momentary.setBounds (0, 0, 60, 24);
    momentary.mouseDown (mouseEventOn (momentary));
    EXPECT_EQ (RenderedComponent::render (momentary, 60, 24).getPixelAt (1, 1).getARGB(), 0xffbbbbbbU);
    momentary.mouseUp (mouseEventOn (momentary));
}

TEST (QelComboBoxComponent, DrawsItsSelectedTextAndPassesKeysOn)
{
    QelComboBoxComponent box;
    EXPECT_FALSE (box.keyPressed (juce::KeyPress ('a')));
    EXPECT_FALSE (box.keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
    EXPECT_EQ (box.findColour (juce::ComboBox::textColourId).getARGB(), 0u);

    box.addItemList ({"SINE", "SQUARE"}, 1);
    const auto empty = RenderedComponent::render (box, 120, 24);
    box.setSelectedItemIndex (1, juce::dontSendNotification);
    const auto chosen = RenderedComponent::render (box, 120, 24);

    // Text colour pixels: only the triangle without a selection, the text as well with one.
    const auto textColour = juce::Colour (0xffcccccc);
    const auto triangleOnly = pixelsNear (empty, textColour, 40);
    EXPECT_GT (triangleOnly, 10);
    EXPECT_GT (pixelsNear (chosen, textColour, 40), triangleOnly + 20);
}
