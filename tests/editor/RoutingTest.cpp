#include "editor/EditorFixture.h"
#include "support/RenderedComponent.h"
#include "ui/lookandfeel/QelLookAndFeel.h"

class Routing : public EditorFixture
{
};

// The engine takes the feedback between drive and filter only above 0.5; the display must agree
// from the moment it opens, and afterwards.
TEST_F (Routing, ShowsTheSwitchTheWayTheEngineReadsIt)
{
    const struct
    {
        float value;
        bool beforeFilter;
    } rows[] = { { 0.0f, false }, { 0.3f, false }, { 0.5f, false }, { 0.51f, true }, { 1.0f, true } };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.value);
        setFromHost ("optionFx", row.value);
        QelRouting opened (*processor);
        EXPECT_EQ (opened.isFeedbackBeforeFilter(), row.beforeFilter);

        setFromHost ("optionFx", row.value > 0.5f ? 0.0f : 1.0f);
        setFromHost ("optionFx", row.value);
        EXPECT_EQ (opened.isFeedbackBeforeFilter(), row.beforeFilter);
    }
}

TEST_F (Routing, EveryClickTogglesTheSwitchAndTellsTheHost)
{
    struct Counter : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float value) override { values.push_back (value); }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        std::vector<float> values;
    } host;

    setFromHost ("optionFx", 0.3f);
    auto& routing = *openEditor().routing;
    processor->addListener (&host);

    // A left click on the display, in the editor's window.
    const auto clickOnce = [this, &routing] { clickAt (routing.getBounds().getCentre()); };

    clickOnce();
    EXPECT_EQ (value ("optionFx"), 1.0f);
    EXPECT_TRUE (routing.isFeedbackBeforeFilter());
    clickOnce();
    EXPECT_EQ (value ("optionFx"), 0.0f);
    EXPECT_FALSE (routing.isFeedbackBeforeFilter());

    processor->removeListener (&host);
    EXPECT_EQ (host.values, (std::vector<float> { 1.0f, 0.0f }));
}

TEST_F (Routing, DrawsTheActiveTapBrightAndTheOtherFaint)
{
    QelLookAndFeel laf;
    laf.setColour (QelColourId::lcdBackground, juce::Colour (0xff000000));
    laf.setColour (QelColourId::lcdText, juce::Colour (0xffffffff));

    // At 120 x 166: u = 9.22, the feedback path runs at x = 22.5, the tap after drive at
    // y = 6u + 36 = 91.3 and the one after the filter at 11u + 36 = 137.4.
    const auto brightness = [] (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y).getBrightness(); };

    for (const bool on : { false, true })
    {
        SCOPED_TRACE (on);
        setFromHost ("optionFx", on ? 1.0f : 0.0f);
        QelRouting routing (*processor);
        routing.setLookAndFeel (&laf);
        const auto image = RenderedComponent::render (routing, 120, 166);
        routing.setLookAndFeel (nullptr);

        const auto afterDrive = brightness (image, 45, 91);
        const auto afterFilter = brightness (image, 45, 137);
        const auto downTheLeft = brightness (image, 22, 115);
        EXPECT_GT (on ? afterDrive : afterFilter, 0.6f);
        EXPECT_LT (on ? afterFilter : afterDrive, 0.4f);
        if (on)
            EXPECT_LT (downTheLeft, 0.4f);
        else
            EXPECT_GT (downTheLeft, 0.6f);
        EXPECT_GT (brightness (image, 22, 60), 0.6f) << "the return path is always bright";
    }
}

// Every line of the display is 1.5 pixels thick, the scan lines included. Left of the LCD area
// (x 11, on the opaque dark frame) nothing but the scan lines is drawn: each lays its faint colour
// (alpha 0x0f) over one and a half rows' worth of pixels there.
TEST_F (Routing, ScanLinesAreOneAndAHalfPixelsThick)
{
    QelLookAndFeel laf;
    laf.setColour (QelColourId::lcdBackground, juce::Colour (0xff000000));
    laf.setColour (QelColourId::lcdText, juce::Colour (0xffffffff));

    QelRouting routing (*processor);
    routing.setLookAndFeel (&laf);
    const auto image = RenderedComponent::render (routing, 120, 166);
    routing.setLookAndFeel (nullptr);

    // One full row of white at alpha 0x0f over the frame's 0x12 grey.
    const auto fullRow = (255.0f - 18.0f) * 15.0f / 255.0f;

    for (const int x : { 11, 108 })
    {
        SCOPED_TRACE (x);
        // The lines at y = 34 to 150, each centred on the boundary between rows y - 1 and y.
        int lines = 0;
        float ink = 0.0f;
        for (int y = 34; y <= 150; y += 4)
        {
            ++lines;
            for (int row = y - 2; row <= y + 1; ++row)
                ink += (float) (image.getPixelAt (x, row).getRed() - 0x12);
            EXPECT_EQ (image.getPixelAt (x, y + 2).getRed(), 0x12) << "between the lines";
        }
        EXPECT_NEAR (ink / (float) lines, 1.5f * fullRow, 0.25f * fullRow);
    }
}
