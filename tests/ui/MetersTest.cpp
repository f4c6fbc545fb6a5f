/*
 * Checks the meter widgets. The first is MeterLed, for how a level becomes lit segments and the
 * colour of each range. The others are QelMeter, which reads the engine's output peaks on its
 * timer, the gain-reduction bar, the LFO value display, and the LCD-style digital label with its
 * text, colours and font. Each test renders a component into an image with RenderedComponent and
 * reads single pixels. The coordinates assume 9-pixel cells on a 360 x 12 bar, with the cell's
 * inner colour at x + 4 on row 6.
 */
#include "engine/plugin/PluginProcessor.h"
#include "support/RenderedComponent.h"
#include "support/TempHome.h"
#include "ui/lookandfeel/QelLookAndFeel.h"
#include "ui/meters/MeterLed.h"
#include "ui/meters/QelDigitalLabel.h"
#include "ui/meters/QelLfoValueDisplayComponent.h"
#include "ui/meters/QelMeter.h"
#include "ui/meters/QelMeterComponent.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
    // Colour of the inner part of segment i of a 360 x 12 bar (9 px cells).
    juce::uint32 segmentPixel (const juce::Image& bar, int i) { return bar.getPixelAt (i * 9 + 4, 6).getARGB(); }

    // Counts segments whose inner pixel differs from the unlit colour 0xff323131.
    int litOnImage (const juce::Image& bar)
    {
        int lit = 0;
        for (int i = 0; i < MeterLed::numSegments; ++i)
            lit += segmentPixel (bar, i) != 0xff323131 ? 1 : 0;
        return lit;
    }
} // namespace

TEST (MeterLed, PeaksLightSegmentsFromMinus48DbToZero)
{
    struct Case
    {
        float peak;
        int lit;
    };
    // The counts fit a level of 1 + dB / 48 lit as 40 × level rounded down. For 0.5 (−6.02 dB) the
    // level is 0.8746 and 34.98 gives 34 segments, for 0.1 (−20 dB) 23.3 gives 23, and peaks at or
    // below about −48 dB, zero or negative light none.
    const Case cases[] = {
        {1.0f, 40}, {0.5f, 34}, {2.0f, 40}, {0.00398f, 0}, {0.0f, 0}, {-1.0f, 0}, {0.1f, 23},
    };

    MeterLed bar;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.peak);
        // level is a public field, so each case sets it directly and renders with no timer
        // involved.
        bar.level = QelMeter::levelForPeak (c.peak);
        EXPECT_EQ (litOnImage (RenderedComponent::render (bar, 360, 12)), c.lit);
    }
    EXPECT_NEAR (QelMeter::levelForPeak (0.5f), 0.8746f, 0.0001f);
    EXPECT_FLOAT_EQ (QelMeter::levelForPeak (1.0f), 1.0f);
}

TEST (MeterLed, LitColoursByRangeAndTheUnlitColour)
{
    MeterLed bar;
    bar.level = QelMeter::levelForPeak (0.5f); // 31 green, 3 yellow
    const auto image = RenderedComponent::render (bar, 360, 12);
    EXPECT_EQ (segmentPixel (image, 0), 0xff20774dU);
    EXPECT_EQ (segmentPixel (image, 30), 0xff20774dU);
    EXPECT_EQ (segmentPixel (image, 31), 0xff75701eU);
    EXPECT_EQ (segmentPixel (image, 33), 0xff75701eU);
    EXPECT_EQ (segmentPixel (image, 34), 0xff323131U);
    EXPECT_EQ (segmentPixel (image, 39), 0xff323131U);

    bar.level = 1.0f;
    const auto full = RenderedComponent::render (bar, 360, 12);
    // Together with the first image this gives green for segments 0 to 30, yellow for 31 to 36 and
    // red for 37 to 39.
    EXPECT_EQ (segmentPixel (full, 36), 0xff75701eU);
    EXPECT_EQ (segmentPixel (full, 37), 0xff751e1eU);
    EXPECT_EQ (segmentPixel (full, 39), 0xff751e1eU);

    // Cells of 9: border shade (5/6 of the colour) from x + 1, the colour from x + 3 to x + 6.
    EXPECT_EQ (full.getPixelAt (9 * 38 + 1, 6).getARGB(), 0xff611919U);
    EXPECT_EQ (full.getPixelAt (9 * 38 + 2, 6).getARGB(), 0xff611919U);
    EXPECT_EQ (full.getPixelAt (9 * 38 + 3, 6).getARGB(), 0xff751e1eU);
    EXPECT_EQ (full.getPixelAt (9 * 38 + 5, 6).getARGB(), 0xff751e1eU);
    EXPECT_EQ (full.getPixelAt (9 * 38 + 6, 6).getARGB(), 0xff611919U);
    // The first column of each cell shows the 0xff121212 gap between segments.
    EXPECT_EQ (full.getPixelAt (9 * 38, 6).getARGB(), 0xff121212U);
    EXPECT_EQ (segmentPixel (image, 34), 0xff323131U);
    // Unlit cells get the same 5/6 border shade: 0x32 (50) becomes 0x29 (41), and 0x31 (49)
    // becomes 0x28 (40).
    EXPECT_EQ (image.getPixelAt (9 * 34 + 1, 6).getARGB(), 0xff292828U);
}

TEST (MeterLed, PeaksThatAreNotNumbersStayWithinTheForty)
{
    struct Case
    {
        float level;
        int lit;
    };
    const auto inf = std::numeric_limits<float>::infinity();
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    // NaN and −inf light nothing, while +inf, huge values and slight overs are clamped to all 40.
    const Case cases[] = {
        {nan, 0}, {inf, 40}, {-inf, 0}, {1e30f, 40}, {-1e30f, 0}, {1.02f, 40}, {-96.0f, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.level);
        // The static count and the rendered image must agree for each case.
        EXPECT_EQ (MeterLed::litSegments (c.level), c.lit);
        MeterLed bar;
        bar.level = c.level;
        EXPECT_EQ (litOnImage (RenderedComponent::render (bar, 360, 12)), c.lit);
    }
    // A NaN or infinite peak passed through levelForPeak must still give a count within 0 to 40.
    EXPECT_EQ (MeterLed::litSegments (QelMeter::levelForPeak (nan)), 0);
    EXPECT_EQ (MeterLed::litSegments (QelMeter::levelForPeak (inf)), 40);
}

TEST (QelMeter, ReadsTheEnginesOutputPeaksOnItsTimer)
{
    TempHome home;
    QelAudioProcessor processor;
    QelMeter meter (&processor);
    EXPECT_TRUE (meter.isOpaque());
    EXPECT_EQ (meter.leftBar().getBounds(), juce::Rectangle<int> (88, 14, 360, 12));
    EXPECT_EQ (meter.rightBar().getBounds(), juce::Rectangle<int> (88, 46, 360, 12));
    // A new meter starts at −96, which lights no segment.
    EXPECT_EQ (meter.leftBar().level, -96.0f);

    processor.delayEngine->outputLevelL = 1.0f;
    processor.delayEngine->outputLevelR = 0.5f;
    // Calls the timer callback directly, so the test needs no running message loop.
    meter.timerCallback();
    EXPECT_FLOAT_EQ (meter.leftBar().level, 1.0f);
    // The bar holds the converted level, the same 0.8746 that levelForPeak gives for a peak of
    // 0.5.
    EXPECT_NEAR (meter.rightBar().level, 0.8746f, 0.0001f);

    const auto image = RenderedComponent::render (meter, 620, 72);
    // Segment 39 of the left bar, offset by the bar's position at 88, 14, is red because the left
    // peak is full scale.
    EXPECT_EQ (image.getPixelAt (88 + 39 * 9 + 4, 14 + 6).getARGB(), 0xff751e1eU);
    // Segment 34 of the right bar stays unlit because a level of 0.8746 lights segments 0 to 33.
    EXPECT_EQ (image.getPixelAt (88 + 34 * 9 + 4, 46 + 6).getARGB(), 0xff323131U);
}

TEST (QelMeterComponent, GainReductionBarGrowsFromTheLeftFromLevel0Point01)
{
    struct Case
    {
        float level;
        int barWidth;
    };
    // Levels below 0.01 draw no bar. From 0.01 on the width is level × 300: 0.01 gives 3 px and
    // 0.5 gives 150.
    const Case cases[] = {{0.0f, 0}, {0.009f, 0}, {0.01f, 3}, {0.5f, 150}, {1.0f, 300}};

    QelMeterComponent meter;
    EXPECT_TRUE (meter.isOpaque());
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.level);
        meter.level = c.level;
        const auto image = RenderedComponent::render (meter, 300, 10);
        int bar = 0;
        for (int x = 0; x < 300; ++x)
            bar += image.getPixelAt (x, 5).getARGB() == 0xff762626U ? 1 : 0;
        EXPECT_EQ (bar, c.barWidth);
        if (c.barWidth < 300)
        {
            // Unless the bar is full, the rightmost column keeps the 0xff353535 background.
            EXPECT_EQ (image.getPixelAt (299, 5).getARGB(), 0xff353535U);
        }
    }
}

TEST (QelLfoValueDisplayComponent, PositiveValuesGrowDownwardsNegativeUpwards)
{
    struct Case
    {
        float left, right;
        bool upperTinted, lowerTinted;
    };
    const Case cases[] = {
        {0.0f, 0.0f, false, false},
        {1.0f, 1.0f, false, true},
        {-1.0f, -1.0f, true, false},
        {1.0f, -1.0f, true, true},
    };
    QelLfoValueDisplayComponent display;
    for (const auto& c : cases)
    {
        display.leftValue = c.left;
        display.rightValue = c.right;
        const auto image = RenderedComponent::render (display, 10, 40);
        // Row 5 lies in the upper half and row 35 in the lower, so the two checks tell which way
        // each bar grew from the middle.
        EXPECT_EQ (image.getPixelAt (5, 5).getARGB() != 0xff232323U, c.upperTinted) << c.left << " " << c.right;
        EXPECT_EQ (image.getPixelAt (5, 35).getARGB() != 0xff232323U, c.lowerTinted) << c.left << " " << c.right;
    }

    // Where both bars lie the translucent colour shows twice.
    display.leftValue = display.rightValue = 0.5f;
    const auto both = RenderedComponent::render (display, 10, 40);
    display.rightValue = -0.5f;
    const auto one = RenderedComponent::render (display, 10, 40);
    // With both bars at 0.5, row 25 is covered twice, so its red is higher than when only one bar
    // covers it.
    EXPECT_GT (both.getPixelAt (5, 25).getRed(), one.getPixelAt (5, 25).getRed());
}

class QelDigitalLabelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        laf.setColour (QelColourId::lcdBackground, lcdBackground);
        laf.setColour (QelColourId::lcdText, lcdText);
        label.setLookAndFeel (&laf);
    }
    void TearDown() override { label.setLookAndFeel (nullptr); }

    juce::Image renderText (const juce::String& text)
    {
        // Renders at 200 x 60 each time, so pixel positions compare across calls.
        label.text = text;
        return RenderedComponent::render (label, 200, 60);
    }

    const juce::Colour lcdBackground{0xff667777};
    const juce::Colour lcdText{0xffff2020};
    QelLookAndFeel laf;
    QelDigitalLabel label;
};

TEST_F (QelDigitalLabelTest, ShowsTheFirstSixCharacters)
{
    auto same = [] (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    };
    // "1/4 D." already has six characters, so anything after them must not change the image.
    EXPECT_TRUE (same (renderText ("1/4 D."), renderText ("1/4 D.EXTRA")));
    // Five characters against six must differ, which shows that the sixth is still drawn.
    EXPECT_FALSE (same (renderText ("1/4 D"), renderText ("1/4 D.")));
}

TEST_F (QelDigitalLabelTest, ColoursComeFromTheLcdIdsWithScanLines)
{
    const auto image = renderText ("12");

    // Clear of the text, the scan lines (every 4th row) and the inner shadow's edge.
    EXPECT_EQ (image.getPixelAt (30, 30).getARGB(), lcdBackground.getARGB());

    // Scan lines: the text colour at 0x0f alpha over the LCD background.
    for (int y = 12; y < 48; y += 4)
    {
        const auto line = image.getPixelAt (30, y), between = image.getPixelAt (30, y + 2);
        EXPECT_GT (line.getRed(), between.getRed()) << y;
        // Text red 0xff at 0x0f alpha over the background's 0x66 gives about 102 + 153 × 15 / 255
        // ≈ 111. That raises a scan line by roughly 9, which lies within the allowed 20.
        EXPECT_LT (line.getRed(), between.getRed() + 20) << y;
    }

    // The digits are drawn in the LCD text colour.
    int textPixels = 0;
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 200; ++x)
            textPixels += image.getPixelAt (x, y).getARGB() == lcdText.getARGB() ? 1 : 0;
    // Counts only exact matches, so the pixels inside the strokes must carry the unblended LCD
    // text colour.
    EXPECT_GT (textPixels, 10);
}

TEST (QelDigitalLabel, UnthemedColoursAreBlackAndTheFaceIsTheEmbeddedLcdFont)
{
    QelDigitalLabel label;
    label.text = "88";
    const auto image = RenderedComponent::render (label, 200, 60);
    // Without a look-and-feel that sets the LCD ids, the background reads as the unset opaque
    // black.
    EXPECT_EQ (image.getPixelAt (30, 30).getARGB(), 0xff000000U);

    auto typeface = QelDigitalLabel::createLcdTypeface();
    ASSERT_NE (typeface, nullptr);
    EXPECT_TRUE (typeface->getName().startsWith ("DSEG")) << typeface->getName();

    // Also while the editor's look-and-feel, which maps every name to Roboto, is the default.
    // (The framework caches faces by name; forget what earlier tests looked up.)
    QelLookAndFeel laf;
    juce::LookAndFeel::setDefaultLookAndFeel (&laf);
    // Faces are cached by name, so without clearing the cache an earlier lookup could hide whether
    // the default look-and-feel remaps the LCD face to Roboto.
    juce::Typeface::clearTypefaceCache();
    const auto font = label.getLcdFont();
    const auto fontFace = font.getTypefacePtr();
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    ASSERT_NE (fontFace, nullptr);
    EXPECT_EQ (fontFace->getName(), typeface->getName());
    // The LCD font has a height of 14 regardless of the default look-and-feel.
    EXPECT_FLOAT_EQ (font.getHeight(), 14.0f);
}
