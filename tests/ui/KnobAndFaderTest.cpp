#include "support/RenderedComponent.h"
#include "ui/lookandfeel/QelLookAndFeel.h"
#include "ui/widgets/ImageSlider.h"
#include "ui/widgets/QelKnob.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
    // The direction (radians, 0 up, clockwise) in which the knob's light pointer lies: the middle
    // of the brightest arc on a circle inside the inner disc (the pointer is 3 px wide).
    float pointerAngle (const juce::Image& image, float cx, float cy, float radius)
    {
        std::vector<float> brightness;
        const int steps = 3600;
        auto angleOf = [&] (int step)
        { return ((float) step - steps / 2) * juce::MathConstants<float>::twoPi / (float) steps; };
        for (int step = 0; step < steps; ++step)
        {
            const auto a = angleOf (step);
            brightness.push_back (image
                                      .getPixelAt (juce::roundToInt (cx + radius * std::sin (a)),
                                                   juce::roundToInt (cy - radius * std::cos (a)))
                                      .getBrightness());
        }
        const auto best = *std::max_element (brightness.begin(), brightness.end());
        float sum = 0.0f;
        int count = 0;
        for (int step = 0; step < steps; ++step)
            if (brightness[(size_t) step] >= 0.9f * best)
            {
                sum += angleOf (step);
                ++count;
            }
        return sum / (float) count;
    }
} // namespace

TEST (QelKnob, PointerTurnsThrough4Point71RadiansFromMinusTwoPoint355)
{
    QelLookAndFeel laf;
    laf.setColour (QelColourId::text, juce::Colour (0xff232323));
    QelKnob knob ("MIN", "MAX");
    knob.setLookAndFeel (&laf);

    for (const float v : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f})
    {
        for (const float scale : {1.0f, 2.0f})
        {
            SCOPED_TRACE (juce::String (v) + " at scale " + juce::String (scale));
            knob.setValue (v, juce::dontSendNotification);
            const auto image = RenderedComponent::render (knob, 96, 100, scale);

            const auto theta = 4.71f * v - 2.355f;
            EXPECT_FLOAT_EQ (QelKnob::angleForValue (v), theta);

            const auto r3 = 0.81f * 0.975f * 0.35f * 96.0f;
            const auto measured = pointerAngle (image, 48.0f * scale, 100.0f / 2.2f * scale, 0.75f * r3 * scale);
            EXPECT_NEAR (measured, theta, 0.04f);
        }
    }
    knob.setLookAndFeel (nullptr);
}

TEST (QelKnob, DragsVerticallyOver200PixelsInFineSteps)
{
    QelKnob knob ("", "");
    EXPECT_EQ (knob.getSliderStyle(), juce::Slider::RotaryVerticalDrag);
    EXPECT_EQ (knob.getMouseDragSensitivity(), 200);
    EXPECT_EQ (knob.getRange(), juce::Range<double> (0.0, 1.0));
    EXPECT_DOUBLE_EQ (knob.getInterval(), 1e-7);
    EXPECT_EQ (knob.getTextBoxPosition(), juce::Slider::NoTextBox);
    EXPECT_FALSE (knob.getWantsKeyboardFocus());
}

TEST (QelKnob, MinimumAndMaximumTextsOnlyFromWidth41)
{
    QelLookAndFeel laf;
    laf.setColour (QelColourId::text, juce::Colours::white);

    // The text boxes lie below the body, left and right of the lowest ticks; compare a knob with
    // texts against one without to see whether anything was written there.
    auto textPixels = [&] (int width)
    {
        QelKnob withTexts ("MMM", "MMM"), without ("", "");
        int differing = 0;
        juce::Image images[2];
        int i = 0;
        for (auto* knob : {&withTexts, &without})
        {
            knob->setLookAndFeel (&laf);
            images[i++] = RenderedComponent::render (*knob, width, width);
            knob->setLookAndFeel (nullptr);
        }
        for (int y = 0; y < width; ++y)
            for (int x = 0; x < width; ++x)
                differing += images[0].getPixelAt (x, y).getARGB() != images[1].getPixelAt (x, y).getARGB() ? 1 : 0;
        return differing;
    };

    EXPECT_EQ (textPixels (40), 0);
    EXPECT_GT (textPixels (41), 0);
    EXPECT_GT (textPixels (96), 0);
}

TEST (ImageSlider, CapBodySpansHeightMinus54TimesOneMinusValuePlus12To34)
{
    struct Case
    {
        int height;
        float value;
        int top, bottom; // rows of the cap's opaque body
    };
    const Case cases[] = {
        {150, 0.5f, 60, 82},
        {150, 0.0f, 108, 130},
        {150, 1.0f, 12, 34},
        {254, 0.25f, 162, 184},
    };

    ImageSlider fader (300);
    for (const auto& c : cases)
    {
        for (const float scale : {1.0f, 2.0f})
        {
            SCOPED_TRACE (juce::String (c.height) + " at " + juce::String (c.value) + " scale " + juce::String (scale));
            fader.setBounds (0, 0, 60, c.height);
            fader.setValue (c.value, juce::dontSendNotification);
            const auto image = RenderedComponent::render (fader, 60, c.height, scale);

            // Away from the track (x 27 .. 33); the cap's shadow is never more than half opaque.
            const auto rows =
                Pixels::rowsWhere (image, (int) (44 * scale), [] (juce::Colour p) { return p.getAlpha() == 255; });
            EXPECT_EQ (rows, juce::Range<int> ((int) ((float) c.top * scale), (int) ((float) c.bottom * scale)));
        }
    }
}

TEST (ImageSlider, SettingsAreMadeOnResizeAndTheTrackFollowsTheNewestSize)
{
    ImageSlider fader (300);
    fader.setBounds (0, 0, 60, 150);
    EXPECT_EQ (fader.getSliderStyle(), juce::Slider::LinearVertical);
    EXPECT_EQ (fader.getMouseDragSensitivity(), 300);
    EXPECT_FALSE (fader.getSliderSnapsToMousePosition());
    EXPECT_DOUBLE_EQ (fader.getInterval(), (double) 0.001f);

    // A track 100 px long (h - 48) from y = 20: after the second resize it ends near 220, not 120.
    fader.setBounds (0, 0, 60, 268);
    fader.setValue (1.0, juce::dontSendNotification);
    const auto image = RenderedComponent::render (fader, 60, 268);
    const auto track =
        Pixels::rowsWhere (image, 30, [] (juce::Colour p) { return p.getAlpha() == 255 && p.getRed() < 8; });
    EXPECT_EQ (track.getEnd(), 239);
}
